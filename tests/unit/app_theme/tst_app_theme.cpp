/*
 * Qt Test suite for the client's theme: which theme is in use, each palette role's colour in the
 * light and dark themes, the text styles, the bundled fonts and how the resource file stores them,
 * SVG icon rendering and tinting, the icon image provider's URL form, and flag lookup. Each slot
 * ending in _data fills rows that the slot of the same name reads back with QFETCH, running once
 * per row.
 */
#include "app_theme/app_icon.h"
#include "app_theme/app_theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>
#include <QSvgRenderer>
#include <QTest>

using namespace corvane::theme;

namespace {
// Counts every pixel whose alpha is above zero, as a measure of how much of an icon was drawn; a
// blank render gives 0.
int opaquePixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}
} // namespace

class TestAppTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lightThemeIsTheOneInUse() {
        AppTheme theme;
        QVERIFY(!theme.theme()->isDark());
        QCOMPARE(theme.theme(), theme.lightTheme());
        // qobject_cast gives null when the colours object is not of that exact class, so QVERIFY
        // fails on the wrong class rather than crashing.
        QVERIFY(qobject_cast<AppLightColors *>(theme.colors()));
        QVERIFY(qobject_cast<AppDarkColors *>(theme.darkTheme()->colors()));
        // Built once.
        QCOMPARE(AppTheme::sharedLightTheme(), AppTheme::sharedLightTheme());
    }

    void palette_data() {
        // Each row names a property of the colours object and the packed ARGB value that
        // QColor::rgba should give in the light and the dark theme; only the "pending" row expects
        // two different values.
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<quint32>("light");
        QTest::addColumn<quint32>("dark");
        QTest::newRow("primary") << QByteArray("primary") << 0xFFFFFFFFu << 0xFFFFFFFFu;
        QTest::newRow("shadow") << QByteArray("shadow") << 0x07000000u << 0x07000000u;
        QTest::newRow("tertiaryInterface") << QByteArray("tertiaryInterface") << 0xFF868686u << 0xFF868686u;
        QTest::newRow("onSelected") << QByteArray("onSelected") << 0xFFFCF4F4u << 0xFFFCF4F4u;
        QTest::newRow("table") << QByteArray("table") << 0xFFFAFAFAu << 0xFFFAFAFAu;
        QTest::newRow("accent") << QByteArray("accent") << 0xFFC63031u << 0xFFC63031u;
        QTest::newRow("raisedShadow") << QByteArray("raisedShadow") << 0x14000000u << 0x14000000u;
        QTest::newRow("pending grey differs") << QByteArray("pending") << 0xFF868686u << 0xFF767676u;
        // The single views' roles keep the values those views were drawn with.
        QTest::newRow("onAccent") << QByteArray("onAccent") << 0xFFFFFFFFu << 0xFFFFFFFFu;
        QTest::newRow("accentHovered") << QByteArray("accentHovered") << 0xFFD34547u << 0xFFD34547u;
        QTest::newRow("accentPressed") << QByteArray("accentPressed") << 0xFFA5282Au << 0xFFA5282Au;
        QTest::newRow("buttonHoverTint") << QByteArray("buttonHoverTint") << 0x07000000u << 0x07000000u;
        QTest::newRow("menuHoverTint") << QByteArray("menuHoverTint") << 0x66F6F6F6u << 0x66F6F6F6u;
        QTest::newRow("dialogText") << QByteArray("dialogText") << 0xFF5A5A5Au << 0xFF5A5A5Au;
        QTest::newRow("dialogOutline") << QByteArray("dialogOutline") << 0x14000000u << 0x14000000u;
        QTest::newRow("dialogOutlineBusy") << QByteArray("dialogOutlineBusy") << 0x26000000u << 0x26000000u;
        QTest::newRow("modalScrim") << QByteArray("modalScrim") << 0x66000000u << 0x66000000u;
        QTest::newRow("pageStateText") << QByteArray("pageStateText") << 0x89000000u << 0x89000000u;
        QTest::newRow("progressTrack") << QByteArray("progressTrack") << 0xFFECECECu << 0xFFECECECu;
        QTest::newRow("solidShadow") << QByteArray("solidShadow") << 0xFF000000u << 0xFF000000u;
        QTest::newRow("floatingButtonShadow")
            << QByteArray("floatingButtonShadow") << 0x4C000000u << 0x4C000000u;
        QTest::newRow("stackFadeNear") << QByteArray("stackFadeNear") << 0x0A000000u << 0x0A000000u;
        QTest::newRow("stackFadeMiddle") << QByteArray("stackFadeMiddle") << 0x12000000u << 0x12000000u;
        QTest::newRow("stackFadeEdge") << QByteArray("stackFadeEdge") << 0x1A000000u << 0x1A000000u;
    }
    void palette() {
        QFETCH(QByteArray, role);
        QFETCH(quint32, light);
        QFETCH(quint32, dark);
        // property() looks the role up by name at run time, so a renamed or missing property shows
        // up here as a mismatch rather than as a build error.
        QCOMPARE(AppTheme::sharedLightTheme()->colors()->property(role.constData()).value<QColor>().rgba(),
                 light);
        QCOMPARE(AppTheme::sharedDarkTheme()->colors()->property(role.constData()).value<QColor>().rgba(),
                 dark);
    }

    void textStyles() {
        const ThemeData *theme = AppTheme::sharedLightTheme();
        QCOMPARE(theme->bodyLarge().family(), QStringLiteral("Manrope"));
        QCOMPARE(theme->bodyLarge().pixelSize(), 16);
        QCOMPARE(theme->bodyLarge().weight(), QFont::Medium);
        QCOMPARE(theme->bodyMedium().pixelSize(), 14);
        QCOMPARE(theme->bodyMedium().weight(), QFont::Normal);
        QCOMPARE(theme->titleLarge().weight(), QFont::Normal);
        QCOMPARE(theme->mainTextColor().rgba(), 0xFF767676u);
        QCOMPARE(theme->primaryTextColor().rgba(), 0xFF353535u);
    }

    void bundledFontsLoad() {
        // QVERIFY2 prints the whole list of loaded families on failure, so a missing family shows
        // which ones did load.
        const QStringList families = ensureFontsLoaded();
        QVERIFY2(families.contains(QStringLiteral("Manrope")), qPrintable(families.join(u',')));
        QVERIFY2(families.contains(QStringLiteral("Montserrat")), qPrintable(families.join(u',')));
        QVERIFY2(families.contains(QStringLiteral("Roboto")), qPrintable(families.join(u',')));
    }

    // Stored uncompressed, the fonts are read where the library is mapped; compressed, each would be
    // held a second time, decompressed, on the heap.
    void bundledFontsAreStoredUncompressed() {
        const QDir fonts(QStringLiteral(":/app_theme/assets/fonts"));
        const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.woff")});
        // The count is fixed, so adding or removing a .ttf or .woff file under this folder means
        // changing the number here.
        QCOMPARE(files.size(), 6);
        for (const QString &file : files) {
            const QResource resource(fonts.filePath(file));
            QVERIFY2(resource.isValid(), qPrintable(file));
            QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        }
    }

    void iconDefaultSize() {
        const QImage image = AppIcon(QStringLiteral("assets/visual/icons/exit.svg")).render();
        // With no arguments, render() gives a 24 by 24 image; opaquePixels rules out an image of
        // the right size with nothing drawn in it.
        QCOMPARE(image.size(), QSize(24, 24));
        QVERIFY(opaquePixels(image) > 0);
    }

    void iconTintedInOneColourOnly() {
        // The logo has a red body and white strokes; tinted, every drawn pixel is the tint.
        const QImage image =
            AppIcon(QStringLiteral("assets/visual/icons/logo.svg")).render(QColor(Qt::blue), 48);
        QCOMPARE(image.size(), QSize(48, 48));
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                if (pixel.alpha() == 0)
                    continue;
                ++drawn;
                // With a blue tint, red and green at zero show that no pixel of the logo's own
                // colours remains.
                QCOMPARE(pixel.toRgb().red(), 0);
                QCOMPARE(pixel.toRgb().green(), 0);
            }
        }
        // Guards against an almost empty render, which would let the colour checks above pass on
        // too few pixels.
        QVERIFY(drawn > 100);
        // Same shape as the untinted icon.
        QCOMPARE(
            drawn,
            opaquePixels(AppIcon(QStringLiteral("assets/visual/icons/logo.svg")).render(std::nullopt, 48)));
    }

    void everyNamedAssetExists_data() {
        QTest::addColumn<QString>("path");
        // One row per named icon under assets/visual/icons, and one image outside that folder;
        // each must render to a non-null image.
        for (const char *name : {"logo", "exit", "general", "my_devices", "down_arrow", "connection_icon",
                                 "google_logo", "computer", "computer_error", "macos_icon", "windows_icon",
                                 "linux_icon", "cross_icon", "error_icon"})
            QTest::newRow(name) << QStringLiteral("assets/visual/icons/%1.svg").arg(QLatin1String(name));
        QTest::newRow("world_map") << QStringLiteral("assets/visual/images/world_map.svg");
    }
    void everyNamedAssetExists() {
        QFETCH(QString, path);
        QVERIFY(!AppIcon(path).render().isNull());
    }

    void missingIconIsNullWithWarning() {
        // ignoreMessage must come before the call that warns; each expected warning is consumed
        // once, and one that never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, "Icon assets/visual/icons/nope.svg is missing or not a valid SVG");
        QVERIFY(AppIcon(QStringLiteral("assets/visual/icons/nope.svg")).render().isNull());
        QTest::ignoreMessage(QtWarningMsg, "Icon assets/visual/icons/exit.svg asked for at size 0");
        // A size of 0 gives a null image along with its own warning.
        QVERIFY(AppIcon(QStringLiteral("assets/visual/icons/exit.svg")).render(std::nullopt, 0).isNull());
    }

    void providerParsesColourAndSize() {
        AppIconSource source(nullptr);
        // The colour goes into the query as an eight-digit hex name, here ffff0000 for red.
        const QUrl url = source.url(QStringLiteral("assets/visual/icons/exit.svg"), QColor(Qt::red));
        QCOMPARE(url.toString(),
                 QStringLiteral("image://appicon/assets/visual/icons/exit.svg?color=ffff0000"));
        AppIconImageProvider provider;
        QSize size;
        const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        // The requested 32 by 32 comes back through the size out-parameter.
        const QImage image = provider.requestImage(id, &size, QSize(32, 32));
        QCOMPARE(size, QSize(32, 32));
        // Every drawn pixel must have no blue, as expected of the red tint carried in the id's
        // query.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    QCOMPARE(QColor::fromRgba(image.pixel(x, y)).toRgb().blue(), 0);
        // Without a colour the URL has no query at all, not an empty color parameter.
        QCOMPARE(source.url(QStringLiteral("assets/visual/icons/exit.svg")).query(), QString());
    }

    void flags_data() {
        // Rows cover letter case, unknown codes, wrong length, a subdivision code, a union code,
        // path characters and an empty code.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::newRow("lower case") << QStringLiteral("de") << true;
        QTest::newRow("upper case is lowered") << QStringLiteral("UA") << true;
        QTest::newRow("unknown code") << QStringLiteral("zz") << false;
        QTest::newRow("not two letters") << QStringLiteral("deu") << false;
        QTest::newRow("regional flag") << QStringLiteral("GB-SCT") << true;
        QTest::newRow("union flag") << QStringLiteral("eu") << true;
        QTest::newRow("path characters") << QStringLiteral("../") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void flags() {
        QFETCH(QString, code);
        QFETCH(bool, found);
        AppTheme theme;
        const QUrl url = theme.flagUrl(code);
        // flagUrl gives an empty URL when no flag is found, so emptiness alone decides the found
        // column.
        QCOMPARE(!url.isEmpty(), found);
        if (found) {
            // Drops the first three characters of the URL text to get a name QSvgRenderer can
            // load, so this relies on flag URLs beginning with that fixed three-character prefix.
            QSvgRenderer renderer(url.toString().mid(3));
            QVERIFY(renderer.isValid());
            // 4:3
            QCOMPARE(renderer.viewBoxF().width() * 3, renderer.viewBoxF().height() * 4);
        }
    }
};

// QTEST_MAIN builds the application object that fonts and SVG rendering here run under, unlike the
// GUI-less main of the literal-colour test.
QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
