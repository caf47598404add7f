#include "core/config/build_info.h"
#include "core_ui/error_report.h"
#include "core_ui/popup_navigation.h"
#include "core_ui/popup_notification.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "popup_notification_stack/popup_stack_controller.h"
#include "popup_notification_stack/stack_clock.h"
#include "popup_stack_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTest>

using namespace corvane;
using namespace corvane::popups;

namespace {

const QDateTime kShownAt(QDate(2026, 3, 1), QTime(10, 15, 30), Qt::UTC);
// Shaped like the credentials this client handles; none of them may reach a report.
const QString kJwt = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMDgzMSJ9.c2lnbmF0dXJlLXBhcnQ");
const QString kGoogleAccess = QStringLiteral("ya29.a0AfB_byC3kq9Zx");
const QString kOpaque = QStringLiteral("8f14e45fceea167a5a36dedd4bea2543");

class NoticePopup final : public PopupNotification {
public:
    NoticePopup() : PopupNotification(QStringLiteral("notice.title"), QStringLiteral("Saved"), QString()) {}
    QColor getBackgroundColor(const theme::AppColorsTheme &) const override { return Qt::white; }
    QColor getBorderColor(const theme::AppColorsTheme &) const override { return Qt::white; }
};

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportListsWhatSupportNeeds_data() {
        QTest::addColumn<std::optional<QString>>("step");
        QTest::addColumn<QString>("lastLines");
        QTest::newRow("step known") << std::optional<QString>(QStringLiteral("Sign-in"))
                                    << QStringLiteral("System: Debian GNU/Linux 12 (bookworm)\n"
                                                      "Failed step: Sign-in\n");
        QTest::newRow("step unknown")
            << std::optional<QString>() << QStringLiteral("System: Debian GNU/Linux 12 (bookworm)\n");
    }
    void reportListsWhatSupportNeeds() {
        QFETCH(std::optional<QString>, step);
        QFETCH(QString, lastLines);
        const ErrorReport report{.title = QStringLiteral("Something went wrong"),
                                 .message = QStringLiteral("Connection refused"),
                                 // Given in another zone: the report says the same moment in UTC.
                                 .time = kShownAt.toOffsetFromUtc(2 * 3600),
                                 .version = QStringLiteral("1.4.2"),
                                 .buildNumber = QStringLiteral("57"),
                                 .operatingSystem = QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                 .failedStep = step};
        QCOMPARE(report.toText(), QStringLiteral("Corvane error report\n"
                                                 "Title: Something went wrong\n"
                                                 "Message: Connection refused\n"
                                                 "Time (UTC): 2026-03-01T10:15:30Z\n"
                                                 "Version: 1.4.2 (build 57)\n") +
                                      lastLines);
    }

    void credentialsAreRedacted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("kept");
        QTest::newRow("JSON Web Token") << QStringLiteral("Invalid token %1 for this realm").arg(kJwt) << kJwt
                                        << QStringLiteral("for this realm");
        QTest::newRow("bearer header") << QStringLiteral("Authorization: Bearer abc.DEF-123_x refused")
                                       << QStringLiteral("abc.DEF-123_x") << QStringLiteral("refused");
        QTest::newRow("Google access token") << QStringLiteral("Google refused %1.").arg(kGoogleAccess)
                                             << kGoogleAccess.mid(5) << QStringLiteral("Google refused");
        QTest::newRow("query of an address")
            << QStringLiteral("GET http://127.0.0.1:47081/token?code=4/0AQlEd8x&state=s3cr3t failed")
            << QStringLiteral("4/0AQlEd8x") << QStringLiteral("http://127.0.0.1:47081/token");
        QTest::newRow("state in an address")
            << QStringLiteral("http://127.0.0.1:47082/auth?state=s3cr3t") << QStringLiteral("s3cr3t")
            << QStringLiteral("http://127.0.0.1:47082/auth");
        QTest::newRow("fragment of an address")
            << QStringLiteral("http://127.0.0.1:5/#access_token=abcdef") << QStringLiteral("abcdef")
            << QStringLiteral("http://127.0.0.1:5/");
        QTest::newRow("user information of an address")
            << QStringLiteral("https://svc:hunter22@api.corp.test/v1") << QStringLiteral("hunter22")
            << QStringLiteral("api.corp.test/v1");
        QTest::newRow("JSON field") << QStringLiteral(R"({"error":"bad","refresh_token":"r-77a9c"})")
                                    << QStringLiteral("r-77a9c") << QStringLiteral(R"("error":"bad")");
        QTest::newRow("named value") << QStringLiteral("client_secret=sEcReT; retry")
                                     << QStringLiteral("sEcReT") << QStringLiteral("retry");
        QTest::newRow("password") << QStringLiteral("password: hunter2") << QStringLiteral("hunter2")
                                  << QStringLiteral("password: ");
        QTest::newRow("opaque run") << QStringLiteral("Session %1 is unknown").arg(kOpaque) << kOpaque
                                    << QStringLiteral("is unknown");
    }
    void credentialsAreRedacted() {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        const QString redacted = redactSecrets(text);
        QVERIFY2(!redacted.contains(secret), qPrintable(redacted));
        QVERIFY2(redacted.contains(QStringLiteral("[redacted]")), qPrintable(redacted));
        QVERIFY2(redacted.contains(kept), qPrintable(redacted));
    }

    void ordinaryTextStaysAsItIs_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("Connection refused");
        QTest::newRow("status") << QStringLiteral("The request returned an invalid status code of 400.");
        QTest::newRow("status code named") << QStringLiteral("Unexpected status code: 500");
        QTest::newRow("address without query")
            << QStringLiteral("POST http://127.0.0.1:47080/rpc/login failed");
        QTest::newRow("e-mail") << QStringLiteral("No account for mira.kovac@brasko-group.example");
        QTest::newRow("long word") << QStringLiteral("internationalisation-configuration failed");
    }
    void ordinaryTextStaysAsItIs() {
        QFETCH(QString, text);
        QCOMPARE(redactSecrets(text), text);
    }

    // Whatever part carries it, a token goes no further than the pop-up itself.
    void reportOfAFailureCarryingTokensHoldsNone() {
        const ErrorReport report = ErrorReport::ofThisClient(
            QStringLiteral("Something went wrong"),
            QStringLiteral("Identity server answered: {\"access_token\":\"%1\"} with Bearer %2")
                .arg(kJwt, kGoogleAccess),
            kShownAt, QStringLiteral("http://127.0.0.1:47081/realms/r/token?refresh_token=%1").arg(kOpaque));
        const QString text = report.toText();
        for (const QString &secret : {kJwt, kGoogleAccess, kOpaque, kJwt.section(QLatin1Char('.'), 1, 1)})
            QVERIFY2(!text.contains(secret), qPrintable(text));
        QVERIFY(
            text.contains(QStringLiteral("Failed step: http://127.0.0.1:47081/realms/r/token?[redacted]")));
        QVERIFY(text.contains(QStringLiteral("Message: Identity server answered:")));
    }

    void copyPutsTheReportOfAnErrorPopupOnTheClipboard() {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const PopupNotificationValue value(std::make_shared<const ErrorPopupNotification>(
                                               QStringLiteral("Backend down"),
                                               ErrorPopupNotification::errorTitle,
                                               ErrorPopupNotification::errorIcon, QStringLiteral("Sign-in")),
                                           kShownAt);
        PopupNotifications factory;
        const QString text = factory.copyErrorReport(
            value.toVariant(), QStringLiteral("Something went wrong"), QStringLiteral("Backend down"));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(
            lines,
            (QStringList{
                QStringLiteral("Corvane error report"), QStringLiteral("Title: Something went wrong"),
                QStringLiteral("Message: Backend down"), QStringLiteral("Time (UTC): 2026-03-01T10:15:30Z"),
                QStringLiteral("Version: %1 (build %2)").arg(build::version(), build::buildNumber()),
                lines.value(5), QStringLiteral("Failed step: Sign-in")}));
        QVERIFY(lines.value(5).startsWith(QStringLiteral("System: ") + QSysInfo::prettyProductName()));
        QVERIFY(lines.value(5).contains(QSysInfo::currentCpuArchitecture()));
    }

    void onlyErrorPopupsCopy_data() {
        QTest::addColumn<QVariant>("notification");
        QTest::newRow("notice") << PopupNotificationValue(std::make_shared<const NoticePopup>()).toVariant();
        QTest::newRow("empty value") << PopupNotificationValue().toVariant();
        QTest::newRow("not a notification") << QVariant(QStringLiteral("Backend down"));
    }
    void onlyErrorPopupsCopy() {
        QFETCH(QVariant, notification);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QCOMPARE(PopupNotifications().copyErrorReport(notification, QStringLiteral("t"), QStringLiteral("m")),
                 QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // An error shown from C++ keeps its step and the moment it appeared.
    void shownErrorKeepsItsStepAndTime() {
        testing::PopupStackFixture f;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        PopupNavigation::showError(f.router, std::nullopt, QStringLiteral("My devices"));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        const auto value = f.stack.model()->at(0).notification.value<PopupNotificationValue>();
        QVERIFY(value.reportsError());
        QVERIFY(!value.hasMessage());
        QCOMPARE(value.notification()->failedStep(), std::optional<QString>(QStringLiteral("My devices")));
        QVERIFY(value.shownAt() >= before && value.shownAt() <= after);
        f.stack.removeAll();
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
