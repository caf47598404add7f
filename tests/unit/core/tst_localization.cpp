/*
 * Tests AppLocalization, which matches the device locale to a supported one, loads JSON language
 * files from a folder and translates dotted keys. It can also be installed as a Qt translator for
 * text ids. Fixture tests point it at test data with en_US as the fallback. The remaining tests
 * use the default shipped settings, which are expected to show English and hold every key the
 * screens ask for.
 */
#include "core/localization/app_localization.h"

#include <QCoreApplication>
#include <QTest>

using namespace corvane;

namespace {

// Builds settings from the given supported locales, with en_US as the fallback and the
// localization folder under the CORVANE_TEST_DATA path set at build time.
AppLocalization::Settings fixtureSettings(QList<QLocale> supported) {
    return {std::move(supported), QLocale(QLocale::English, QLocale::UnitedStates),
            QStringLiteral(CORVANE_TEST_DATA "/localization")};
}

} // namespace

class TestLocalization : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchLocale_data() {
        QTest::addColumn<QLocale>("device");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << QLocale(QLocale::German, QLocale::Austria) << QStringLiteral("de_AT");
        // Swiss German has no exact entry, so it gets the same-language entry de_DE rather than
        // the fallback.
        QTest::newRow("language only")
            << QLocale(QLocale::German, QLocale::Switzerland) << QStringLiteral("de_DE");
        // An unsupported language, or the C locale, yields the fallback passed as the third
        // argument, here en_US.
        QTest::newRow("unsupported") << QLocale(QLocale::Japanese, QLocale::Japan) << QStringLiteral("en_US");
        QTest::newRow("C locale") << QLocale::c() << QStringLiteral("en_US");
    }
    void matchLocale() {
        QFETCH(QLocale, device);
        QFETCH(QString, expected);
        const QList<QLocale> supported{QLocale(QLocale::English, QLocale::UnitedStates),
                                       QLocale(QLocale::German, QLocale::Germany),
                                       QLocale(QLocale::German, QLocale::Austria)};
        QCOMPARE(AppLocalization::matchLocale(device, supported, supported.first()).name(), expected);
    }

    // Lookup order: the loaded German file, then the English fallback file, then the key itself.
    void lookupFallsBackToFallbackLanguageThenKey() {
        AppLocalization l10n(fixtureSettings(
            {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}));
        l10n.load(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(l10n.translate(QStringLiteral("greeting.hello")), QStringLiteral("Hallo"));
        QCOMPARE(l10n.translate(QStringLiteral("onlyInEnglish")), QStringLiteral("English only"));
        QCOMPARE(l10n.translate(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    }

    // Each locale points to a fixture file in a different broken state. The error text must
    // contain the fragment, for example the offending key when a value is not text.
    void badLanguageFilesAreClearErrors_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("not a text") << QLocale(QLocale::French, QLocale::France)
                                    << QStringLiteral("\"greeting.hello\"");
        QTest::newRow("malformed") << QLocale(QLocale::Spanish, QLocale::Spain)
                                   << QStringLiteral("not valid JSON");
        QTest::newRow("missing") << QLocale(QLocale::Italian, QLocale::Italy)
                                 << QStringLiteral("cannot be read");
    }
    void badLanguageFilesAreClearErrors() {
        QFETCH(QLocale, locale);
        QFETCH(QString, fragment);
        // The locale is listed as supported so that load goes to its own file rather than matching
        // it away to the fallback.
        AppLocalization l10n(fixtureSettings({QLocale(QLocale::English, QLocale::UnitedStates), locale}));
        try {
            l10n.load(locale);
            // Reached only if load did not throw; on a mismatch, QVERIFY2 prints the whole error
            // text.
            QFAIL("expected an error");
        } catch (const LocalizationError &error) {
            QVERIFY2(error.text().contains(fragment), qPrintable(error.text()));
        }
    }

    // The shipped settings show English whatever the device locale is.
    void shippedLanguageIsAlwaysEnglish() {
        AppLocalization l10n;
        l10n.load(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(l10n.currentLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(l10n.translate(QStringLiteral("sideBar.general")), QStringLiteral("General"));
    }

    // A missing key comes back as itself. So a key counts as present only when its text differs
    // from the key and is not blank, and the key is printed on failure.
    void shippedFileHoldsEveryKeyTheScreensUse() {
        AppLocalization l10n;
        l10n.load(QLocale::system());
        const QStringList keys = {
            QStringLiteral("common.version"),
            QStringLiteral("common.support"),
            QStringLiteral("common.undefined"),
            QStringLiteral("menuItems.logout"),
            QStringLiteral("sideBar.general"),
            QStringLiteral("sideBar.myDevices"),
            QStringLiteral("signInScreen.welcome"),
            QStringLiteral("signInScreen.googleAuth"),
            QStringLiteral("signInScreen.completeBrowser.title"),
            QStringLiteral("signInScreen.completeBrowser.description"),
            QStringLiteral("signInScreen.completeBrowser.copyLink"),
            QStringLiteral("signInScreen.completeBrowser.linkCopied"),
            QStringLiteral("signInScreen.completeBrowser.cancel"),
            QStringLiteral("signInScreen.completeBrowser.cancelDescription"),
            QStringLiteral("generalScreen.ipTitle"),
            QStringLiteral("generalScreen.locationTitle"),
            QStringLiteral("generalScreen.internetConnectionNone"),
            QStringLiteral("generalScreen.noServerConnection"),
            QStringLiteral("generalScreen.connectingToTheServer"),
            QStringLiteral("generalScreen.connectedToTheServer"),
            QStringLiteral("generalScreen.internedConnected"),
            QStringLiteral("generalScreen.internedNotConnected"),
            QStringLiteral("myDevices.os"),
            QStringLiteral("myDevices.nameAndModel"),
            QStringLiteral("myDevices.serialNumber"),
            QStringLiteral("myDevices.addedDate"),
            QStringLiteral("myDevices.lastUpdated"),
            QStringLiteral("myDevices.emptyPage.description"),
            QStringLiteral("myDevices.emptyPage.buttonTitle"),
            QStringLiteral("myDevices.errorPage.description"),
            QStringLiteral("myDevices.errorPage.buttonTitle"),
            QStringLiteral("popupNotification.title.error"),
            QStringLiteral("popupNotification.message.error"),
            QStringLiteral("popupNotification.removeAllButton"),
            QStringLiteral("popupNotification.copyDetails"),
            QStringLiteral("popupNotification.detailsCopied"),
            QStringLiteral("popupNotification.copyDetailsDescription"),
        };
        for (const QString &key : keys) {
            const QString text = l10n.translate(key);
            QVERIFY2(text != key && !text.trimmed().isEmpty(), qPrintable(key));
        }
    }

    // Installed as a translator, it answers text ids (qsTrId in views) and leaves the rest alone.
    void answersTextIdsAsTranslator() {
        AppLocalization l10n;
        l10n.load(QLocale::system());
        // Installing hands the application a pointer to this object, so it is removed again before
        // the object goes out of scope at the end of the test.
        QCoreApplication::installTranslator(&l10n);
        QCOMPARE(qtTrId("menuItems.logout"), QStringLiteral("Log out"));
        // An unknown id comes back as the id itself.
        QCOMPARE(qtTrId("missing.key"), QStringLiteral("missing.key"));
        // A lookup under a context is not answered, so the source text returns unchanged.
        QCOMPARE(QCoreApplication::translate("SomeContext", "menuItems.logout"),
                 QStringLiteral("menuItems.logout"));
        QCoreApplication::removeTranslator(&l10n);
    }
};

QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
