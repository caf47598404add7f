/*
 * Tests the client's startup and update prompt against fakes that log each platform call to
 * TestMessageLog. AppMain is built from a view host, the test configuration, a PlatformServices
 * bundle and fake timers, and awaiting mainCommon() runs the whole startup. The tests then read
 * the filtered log, the locator's scopes or the offscreen QML tree. The update tests emit the
 * updater's updateAvailable signal by hand and follow the dialog or the UpdatePrompt that answers
 * it. The slow local server lets a download stay part-way so progress and cancelling can be
 * checked.
 */
#include "await.h"
#include "core/updater/update_delivery.h"
#include "core/updater/update_signature.h"
#include "corvane_client/app_main.h"
#include "corvane_client/di/init_di.h"
#include "corvane_client/update_prompt.h"
#include "fake_timer_source.h"
#include "fake_update_installer.h"
#include "features/navigation/app_router.h"
#include "test_message_log.h"

#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using corvane::testing::TestMessageLog;

namespace {

AppConfig testConfig() {
    return AppConfig::fromSources({QStringLiteral("defaults"), AppConfig::compiledDefaults()}, std::nullopt);
}

class FakeWindowSize final : public WindowSizeService {
public:
    bool fail = false;
    // Marks before throwing, so a failing call still leaves its line in the log and the order
    // checks stay the same.
    QCoro::Task<> setWindowSize(double width, double height) override {
        TestMessageLog::mark(QStringLiteral("window size %1x%2").arg(width).arg(height));
        if (fail)
            throw std::runtime_error("no window");
        co_return;
    }
    QCoro::Task<> setMinWindowSize(double width, double height) override {
        TestMessageLog::mark(QStringLiteral("minimum window size %1x%2").arg(width).arg(height));
        co_return;
    }
};

// Each override logs its call; delivery() hands out whatever the test put in own, which is null
// unless set.
class FakeUpdater final : public Updater {
public:
    bool fail = false;
    UpdateDelivery *own = nullptr;
    UpdateDelivery *delivery() override { return own; }
    QCoro::Task<> setFeedUrl(QUrl url) override {
        TestMessageLog::mark(QStringLiteral("feed ") + url.toString());
        co_return;
    }
    QCoro::Task<> checkForUpdates(bool inBackground) override {
        TestMessageLog::mark(QStringLiteral("check, in background: %1").arg(inBackground));
        if (fail)
            throw std::runtime_error("updater is broken");
        co_return;
    }
    QCoro::Task<> setScheduledCheckInterval(int seconds) override {
        TestMessageLog::mark(QStringLiteral("interval %1").arg(seconds));
        co_return;
    }
};

class FakeLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;
    QCoro::Task<bool> launch(QUrl url) override {
        opened << url;
        co_return true;
    }
};

// Records when the root view is asked for, without showing anything.
class RecordingHost final : public RootViewHost {
public:
    QQmlEngine qmlEngine;
    QVariantMap properties;
    QQmlEngine &engine() override { return qmlEngine; }
    // Keeps a copy of the initial properties so a test can check what the view would have been
    // given, such as the router.
    void showRootView(const QUrl &source, const QVariantMap &initialProperties) override {
        TestMessageLog::mark(QStringLiteral("root view ") + source.toString());
        properties = initialProperties;
    }
};

// Shows the real root view in an offscreen window, and sizes that window.
class WindowHost final : public RootViewHost, public WindowSizeService {
public:
    QQuickView view;
    QQmlEngine &engine() override { return *view.engine(); }
    void showRootView(const QUrl &source, const QVariantMap &initialProperties) override {
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties only reach the root object if they are set before setSource creates
        // it.
        view.setInitialProperties(initialProperties);
        view.setSource(source);
        view.show();
    }
    QCoro::Task<> setWindowSize(double width, double height) override {
        // The doubles are cut to whole pixels: 1150.0 by 750.0 becomes QSize(1150, 750).
        view.resize(int(width), int(height));
        co_return;
    }
    QCoro::Task<> setMinWindowSize(double width, double height) override {
        view.setMinimumSize(QSize(int(width), int(height)));
        co_return;
    }
};

// Keeps only the lines written by the fakes and the app's "… update check" lines, in the order
// they came, so other logging cannot change what is compared.
QStringList startupLines(const QStringList &messages) {
    QStringList lines;
    for (const QString &m : messages) {
        if (m.startsWith(QLatin1String("window")) || m.startsWith(QLatin1String("minimum")) ||
            m.startsWith(QLatin1String("feed")) || m.startsWith(QLatin1String("check")) ||
            m.startsWith(QLatin1String("interval")) || m.startsWith(QLatin1String("root view")) ||
            m.endsWith(QLatin1String("update check")))
            lines << m;
    }
    return lines;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks the order of startup: window sizes first, then the update check bracketed by its
    // before and after lines, and the root view last.
    void runsTheStepsInOrder() {
        TestMessageLog log;
        RecordingHost host;
        testing::FakeTimerSource timers;
        PlatformServices platform;
        platform.windowSize = std::make_shared<FakeWindowSize>();
        platform.updater = std::make_shared<FakeUpdater>();
        AppMain app(host, testConfig(), platform, timers);
        testing::await(app.mainCommon());

        // The expected feed line is built from the same configuration rather than written out, so
        // it follows the configured address.
        const QString feed = testConfig().updateFeedUrl.toString();
        QCOMPARE(startupLines(log.messages()),
                 (QStringList{
                     QStringLiteral("window size 1150x750"),
                     QStringLiteral("minimum window size 1150x750"),
                     QStringLiteral("before update check"),
                     QStringLiteral("feed ") + feed,
                     QStringLiteral("check, in background: 0"),
                     QStringLiteral("interval 3600"),
                     QStringLiteral("after update check"),
                     QStringLiteral("root view qrc:/qt/qml/Corvane/Client/App.qml"),
                 }));
        // The pre-auth scope is pushed over the base scope, and the view gets the router.
        QCOMPARE(app.locator().scopeCount(), 2);
        // The view must get the very router that the locator holds, not another instance.
        QCOMPARE(host.properties.value(QStringLiteral("router")).value<AppRouter *>(),
                 app.locator().get<AppRouter>().get());
    }

    // One row per kind of trouble: a throwing window call, a throwing update check, or no window
    // or updater service at all.
    void failingPlatformCallsDoNotStopStartup_data() {
        QTest::addColumn<bool>("windowFails");
        QTest::addColumn<bool>("updaterFails");
        QTest::addColumn<bool>("noServices");
        QTest::newRow("window sizing fails") << true << false << false;
        QTest::newRow("updater fails") << false << true << false;
        QTest::newRow("no platform services") << false << false << true;
    }
    void failingPlatformCallsDoNotStopStartup() {
        QFETCH(bool, windowFails);
        QFETCH(bool, updaterFails);
        QFETCH(bool, noServices);
        TestMessageLog log;
        RecordingHost host;
        testing::FakeTimerSource timers;
        PlatformServices platform;
        // With noServices the bundle stays empty, so startup must run without a window service or
        // an updater.
        if (!noServices) {
            auto window = std::make_shared<FakeWindowSize>();
            window->fail = windowFails;
            auto updater = std::make_shared<FakeUpdater>();
            updater->fail = updaterFails;
            platform.windowSize = window;
            platform.updater = updater;
        }
        AppMain app(host, testConfig(), platform, timers);
        QSignalSpy finished(&app, &AppMain::startupFinished);
        testing::await(app.mainCommon());
        // startupFinished must fire exactly once even when a platform call throws.
        QCOMPARE(finished.count(), 1);
        const QStringList lines = startupLines(log.messages());
        // The root view is still shown, and it is the last step.
        QCOMPARE(lines.last(), QStringLiteral("root view qrc:/qt/qml/Corvane/Client/App.qml"));
        QVERIFY(lines.contains(QStringLiteral("after update check")));
    }

    void rootViewShowsSplashAboveTheFooterInEnglish() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        WindowHost host;
        testing::FakeTimerSource timers;
        PlatformServices platform;
        // Aliasing constructor with an empty owner: the pointer reaches the host but owns nothing,
        // so the host on the stack is not deleted when the bundle lets go.
        auto windowSize = std::shared_ptr<WindowSizeService>(std::shared_ptr<WindowSizeService>(), &host);
        platform.windowSize = windowSize;
        AppMain app(host, testConfig(), platform, timers);
        // As the host does at exit, the view goes before the services it shows: its bindings would
        // otherwise read objects already gone.
        const auto releaseView = qScopeGuard([&host] { host.view.setSource(QUrl()); });
        testing::await(app.mainCommon());

        // The QML must have loaded with no errors, and the window must carry the 1150x750 size and
        // minimum set at startup.
        QCOMPARE(host.view.status(), QQuickView::Ready);
        QCOMPARE(host.view.size(), QSize(1150, 750));
        QCOMPARE(host.view.minimumSize(), QSize(1150, 750));
        QQuickItem *root = host.view.rootObject();
        QVERIFY(root);
        auto *layer = root->findChild<QQuickItem *>(QStringLiteral("popupLayer"));
        auto *footer = root->findChild<QQuickItem *>(QStringLiteral("footerFrame"));
        QVERIFY(layer && footer);
        // QTRY_ polls while running the event loop, since the splash page may appear only after
        // startup returns.
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("SplashScreen")));
        QVERIFY(footer->isVisible() && footer->height() > 0);
        // The popup layer and the footer stack to fill the root exactly, with no gap and no
        // overlap.
        QCOMPARE(layer->height() + footer->height(), root->height());
        QCOMPARE(footer->y(), layer->height()); // the footer sits under the pages

        // Zone moves replace the page shown.
        testing::await(AuthNavigation::goToNonAuthZone(*app.locator().get<AppRouter>()));
        QTRY_VERIFY(root->findChild<QQuickItem *>(QStringLiteral("SignInScreen")));
        QTRY_VERIFY(!root->findChild<QQuickItem *>(QStringLiteral("SplashScreen")));

        // A German device still reads English texts.
        QCOMPARE(app.localization().currentLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(qtTrId("sideBar.general"), QStringLiteral("General"));
        // Puts the default locale back so the rows after this one do not run in German.
        QLocale::setDefault(QLocale::c());
    }

    // The dialog is built when a release is offered, opens over the page, and goes when dismissed.
    void updateDialogOpensForAnOfferedRelease() {
        WindowHost host;
        testing::FakeTimerSource timers;
        PlatformServices platform;
        auto updater = std::make_shared<FakeUpdater>();
        platform.updater = updater;
        platform.urlLauncher = std::make_shared<FakeLauncher>();
        platform.windowSize = std::shared_ptr<WindowSizeService>(std::shared_ptr<WindowSizeService>(), &host);
        AppMain app(host, testConfig(), platform, timers);
        // Same guard as in the splash test: the view is emptied before AppMain and its services go
        // out of scope.
        const auto releaseView = qScopeGuard([&host] { host.view.setSource(QUrl()); });
        testing::await(app.mainCommon());
        QQuickItem *root = host.view.rootObject();
        QVERIFY(root);
        // No dialog exists before a release is offered.
        QCOMPARE(root->findChild<QObject *>(QStringLiteral("updateDialog")), nullptr);

        // The feed's version text is shown as it stands: markup in it is neither drawn nor loaded.
        const QString version = QStringLiteral("<b>1.1.0</b><img src=\"file:///etc/passwd\">");
        Q_EMIT updater->updateAvailable(
            UpdateRelease{.title = QStringLiteral("<h1>Corvane</h1>"),
                          .version = QStringLiteral("2"),
                          .shortVersionString = version,
                          .downloadUrl = QUrl(QStringLiteral("https://downloads.example.org/c.dmg"))});
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<QObject *>(QStringLiteral("updateDialog"))));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(dialog->property("modal").toBool());
        // Both the title and the message must be plain text, so neither HTML in the title nor HTML
        // in the version is rendered.
        for (const char *name : {"updateTitle", "updateMessage"}) {
            auto *text = dialog->findChild<QQuickItem *>(QLatin1String(name));
            QVERIFY2(text, name);
            QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        }
        const QString shown =
            dialog->findChild<QQuickItem *>(QStringLiteral("updateMessage"))->property("text").toString();
        // The raw string, tags included, must appear in the text shown.
        QVERIFY2(shown.contains(version), qPrintable(shown));

        // Closing the dialog should destroy it, not just hide it, so it disappears from the tree.
        QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
        QTRY_COMPARE(root->findChild<QObject *>(QStringLiteral("updateDialog")), nullptr);
    }

    // While the update downloads, the dialog steps aside and the window stays usable: not modal, with
    // the progress, the size and "Cancel"; cancelled, the offer is back, modal again.
    void updateDialogStepsAsideWhileDownloading() {
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
        // Answers with a third of the body, and then nothing more.
        connect(&slow, &QTcpServer::newConnection, this, [&slow] {
            QTcpSocket *client = slow.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [client] {
                // The request is read and dropped; the reply declares 3145728 bytes (3 × 1024 ×
                // 1024) but sends only 1048576, so the download stalls at one third.
                client->readAll();
                client->write("HTTP/1.1 200 OK\r\nContent-Length: 3145728\r\n\r\n");
                client->write(QByteArray(1024 * 1024, 'x'));
            });
        });
        QTemporaryDir home;
        QNetworkAccessManager network;
        auto installer = std::make_shared<testing::FakeUpdateInstaller>();
        // A real delivery over a real network manager, with a fake installer, so the download runs
        // while nothing is installed; its files go to a temporary folder.
        UpdateDelivery delivery(
            network, std::make_shared<const UpdateSignatureVerifier>(UpdateSignatureVerifier::builtIn()),
            installer,
            {.folder = home.filePath(QStringLiteral("updates")),
             .fileSuffix = QStringLiteral(".deb"),
             .packageName = QStringLiteral("corvane"),
             .runningVersion = QStringLiteral("1")});
        WindowHost host;
        testing::FakeTimerSource timers;
        PlatformServices platform;
        auto updater = std::make_shared<FakeUpdater>();
        // Through delivery(), the app gets this object to run the download.
        updater->own = &delivery;
        platform.updater = updater;
        platform.windowSize = std::shared_ptr<WindowSizeService>(std::shared_ptr<WindowSizeService>(), &host);
        AppMain app(host, testConfig(), platform, timers);
        const auto releaseView = qScopeGuard([&host] { host.view.setSource(QUrl()); });
        testing::await(app.mainCommon());
        QQuickItem *root = host.view.rootObject();
        QVERIFY(root);

        // The length matches the server's Content-Length, so the progress reads 1 MB of 3 MB.
        Q_EMIT updater->updateAvailable(UpdateRelease{
            .version = QStringLiteral("2"),
            .shortVersionString = QStringLiteral("1.1.0"),
            .downloadUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/corvane.deb").arg(slow.serverPort())),
            .os = QStringLiteral("linux"),
            .length = 3 * 1024 * 1024,
            .edSignature = QStringLiteral("c2lnbmF0dXJl")});
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<QObject *>(QStringLiteral("updateDialog"))));
        QTRY_VERIFY(dialog->property("opened").toBool());
        const auto item = [dialog](const char *name) {
            return dialog->findChild<QQuickItem *>(QLatin1String(name));
        };
        // Before the download, the offer is modal with an "Update" button and no progress bar.
        QVERIFY(dialog->property("modal").toBool());
        QCOMPARE(item("updateDownloadButton")->property("text").toString(), QStringLiteral("Update"));
        QVERIFY(!item("updateProgress")->isVisible());

        // Emits the button's clicked signal, as a press would.
        QVERIFY(QMetaObject::invokeMethod(item("updateDownloadButton"), "clicked"));
        // Waits for the stalled download: 1048576 of 3145728 bytes is shown as "1.0 MB of 3.0 MB".
        QTRY_COMPARE(item("updateMessage")->property("text").toString(), QStringLiteral("1.0 MB of 3.0 MB"));
        QCOMPARE(item("updateTitle")->property("text").toString(), QStringLiteral("Downloading the update"));
        QVERIFY(!dialog->property("modal").toBool());
        QVERIFY(item("updateProgress")->isVisible());
        QVERIFY(item("updateCancelButton")->isVisible());
        QVERIFY(!item("updateDownloadButton")->isVisible());
        // The fill should be about one third (1/3 ≈ 0.333); the range leaves room for rounding and
        // borders.
        const double fill = item("updateProgressFill")->width() / item("updateProgress")->width();
        QVERIFY2(fill > 0.3 && fill < 0.37, qPrintable(QString::number(fill)));
        // Below the middle of the window, out of the way of the page.
        QVERIFY(dialog->property("y").toDouble() > host.view.height() / 2);

        // Cancelling brings back the modal offer, and the installer must never have been called.
        QVERIFY(QMetaObject::invokeMethod(item("updateCancelButton"), "clicked"));
        QTRY_VERIFY(item("updateDownloadButton")->isVisible());
        QVERIFY(dialog->property("modal").toBool());
        QVERIFY(installer->installed.isEmpty());
    }

    void updatePromptOffersAReleaseUntilDismissed() {
        FakeUpdater updater;
        auto launcher = std::make_shared<FakeLauncher>();
        // Built straight on a fake updater and launcher, with "1.0.0" as the running version, with
        // no AppMain or QML involved.
        UpdatePrompt prompt(&updater, launcher, QStringLiteral("1.0.0"));
        const UpdateRelease release{.title = QStringLiteral("Corvane 1.1"),
                                    .version = QStringLiteral("2"),
                                    .shortVersionString = QStringLiteral("1.1.0"),
                                    .downloadUrl =
                                        QUrl(QStringLiteral("https://downloads.example.org/c.dmg"))};
        Q_EMIT updater.updateAvailable(release);
        QVERIFY(prompt.isVisible());
        QCOMPARE(prompt.version(), QStringLiteral("1.1.0"));
        prompt.dismiss();
        QVERIFY(!prompt.isVisible());
        // Once dismissed, the same release stays hidden when it is offered again.
        Q_EMIT updater.updateAvailable(release); // the hourly check finds it again
        QVERIFY(!prompt.isVisible());

        // A release with another version is shown again despite the earlier dismissal.
        Q_EMIT updater.updateAvailable(
            UpdateRelease{.version = QStringLiteral("3"),
                          .shortVersionString = QStringLiteral("1.2.0"),
                          .downloadUrl = QUrl(QStringLiteral("https://downloads.example.org/d.dmg"))});
        QVERIFY(prompt.isVisible());
        // Downloading opens the release's address through the launcher and hides the prompt.
        prompt.download();
        QCOMPARE(launcher->opened, QList<QUrl>{QUrl(QStringLiteral("https://downloads.example.org/d.dmg"))});
        QVERIFY(!prompt.isVisible());
    }

    // A release that changes only the build says so; one with a new version names the version alone.
    void updatePromptNamesBuildOnlyReleasesByTheirBuild_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("current");
        // The running build is "1": an offer of the same "1.0.0" with version "2" names both
        // builds, "1.0.0 (2)" against "1.0.0 (1)", while a new version is named alone.
        QTest::newRow("same version, new build") << "1.0.0"
                                                 << "1.0.0 (2)"
                                                 << "1.0.0 (1)";
        QTest::newRow("new version") << "1.1.0"
                                     << "1.1.0"
                                     << "1.0.0";
    }
    void updatePromptNamesBuildOnlyReleasesByTheirBuild() {
        QFETCH(QString, offered);
        QFETCH(QString, version);
        QFETCH(QString, current);
        FakeUpdater updater;
        UpdatePrompt prompt(&updater, std::make_shared<FakeLauncher>(), QStringLiteral("1.0.0"),
                            QStringLiteral("1"));
        Q_EMIT updater.updateAvailable(
            UpdateRelease{.version = QStringLiteral("2"),
                          .shortVersionString = offered,
                          .downloadUrl = QUrl(QStringLiteral("https://downloads.example.org/c.deb"))});
        QCOMPARE(prompt.version(), version);
        QCOMPARE(prompt.currentVersion(), current);
    }

    // A download others on the way could swap is not offered at all; https, or http to this computer
    // for development, is.
    void updatePromptOffersOnlySafeDownloads_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("offered");
        // Only https with a host, or http to the loopback address, is offered; plain http to a
        // remote host, file addresses and https with no host are not.
        QTest::newRow("https") << QStringLiteral("https://downloads.example.org/c.dmg") << true;
        QTest::newRow("http on this computer") << QStringLiteral("http://127.0.0.1:47080/c.dmg") << true;
        QTest::newRow("http remote") << QStringLiteral("http://downloads.example.org/c.dmg") << false;
        QTest::newRow("file") << QStringLiteral("file:///Applications/Evil.app") << false;
        QTest::newRow("no host") << QStringLiteral("https:///c.dmg") << false;
    }
    void updatePromptOffersOnlySafeDownloads() {
        QFETCH(QString, url);
        QFETCH(bool, offered);
        FakeUpdater updater;
        auto launcher = std::make_shared<FakeLauncher>();
        UpdatePrompt prompt(&updater, launcher, QStringLiteral("1.0.0"));
        // ignoreMessage swallows this warning, and QTest fails the row if the warning never comes;
        // the same text is expected for every row that is refused, file and no-host included.
        if (!offered)
            QTest::ignoreMessage(QtWarningMsg, "Release 2 is not offered: its download address is not https");
        Q_EMIT updater.updateAvailable(UpdateRelease{.version = QStringLiteral("2"),
                                                     .shortVersionString = QStringLiteral("2.0"),
                                                     .downloadUrl = QUrl(url)});
        QCOMPARE(prompt.isVisible(), offered);
        // Called for every row: a release never offered must open nothing in the launcher.
        prompt.download();
        QCOMPARE(launcher->opened, offered ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
    }
};

// Creates the application object that QQuickView and the sockets need, then runs each private slot
// as a test.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
