// The client that waits in the status area, end to end on a private session bus: a status area that
// appears after a start at login takes the window's place, and while the window is hidden a session that
// ended reaches the employee through the desktop's notification service (a stand-in of the test's own);
// with the window shown, only the window's pop-up tells.
#include "e2e_sign_in.h"
#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMutex>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QVariantMap>

using namespace corvane::e2e;

namespace {

const QByteArray kSessionEnded = "Pop-up message: Your session has ended. Please sign in again.";

// The desktop's notification service, as far as a client uses it. It answers from a thread of its own,
// so that the test's blocking waits for the client's output never hold a call up.
class NotificationStandIn final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id = 0;
        QString application;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    QList<Shown> shown() const {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }
public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
        vendor = QStringLiteral("Corvane tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification stand-in");
    }
    Q_SCRIPTABLE uint Notify(const QString &application, uint, const QString &icon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints, int) {
        QMutexLocker lock(&m_mutex);
        m_shown.append({++m_lastId, application, icon, summary, body, actions, hints});
        return m_lastId;
    }
    Q_SCRIPTABLE void CloseNotification(uint) {}

private:
    mutable QMutex m_mutex;
    QList<Shown> m_shown;
    uint m_lastId = 0;
};

// Whether a window of the client is shown on the display.
bool windowShown() {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^Corvane$")}) == 0;
}

bool waitForWindow(bool shown, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (windowShown() != shown) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(200);
    }
    return true;
}

} // namespace

class TestE2EAway : public QObject {
    Q_OBJECT

    corvane::testing::PrivateBus m_bus;
    QThread m_notificationThread;
    NotificationStandIn *m_notifications = nullptr;
    Devstack m_devstack;
    ClientHome m_home;
    QProcess m_statusArea;
    QByteArray m_statusAreaOutput;

    void startClient(QProcess &client, const QStringList &arguments) {
        QProcessEnvironment env = m_home.environment(true);
        env.insert(QStringLiteral("BROWSER"), m_home.path(QStringLiteral("browser.sh")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(CORVANE_CLIENT_BINARY), arguments);
        QVERIFY(client.waitForStarted(10000));
    }

    // The stand-in status area; true once its item line for the client has come.
    bool startStatusArea() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_statusArea.setProcessEnvironment(env);
        m_statusArea.start(QStringLiteral(CORVANE_STATUS_AREA_HOST), {});
        return m_statusArea.waitForStarted(10000) &&
               waitForOutput(m_statusArea, m_statusAreaOutput, "ready\n", 10000);
    }

    // Refresh tokens revoked: the next renewal, within the short lifetime, is refused and the session ends.
    void endTheSession(QProcess &client, QByteArray &output) {
        const qsizetype from = output.size();
        QVERIFY(m_devstack.control("POST", QStringLiteral("refresh-tokens/revoke"))
                    .object()
                    .value(QStringLiteral("revoked"))
                    .toInt() > 0);
        QVERIFY2(waitForOutput(client, output, kSessionEnded, 60000), output.mid(from).constData());
    }

private Q_SLOTS:
    void initTestCase() {
        const QString missing = missingForTheBrowser();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("notifications"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        m_notifications = new NotificationStandIn;
        // Registered while it is still in this thread: the bus gives it a child for its signals, which a
        // parent in another thread could not take (it would be left without one, and leak).
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_notifications,
                                   QDBusConnection::ExportScriptableContents));
        m_notifications->moveToThread(&m_notificationThread);
        m_notificationThread.start();
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        QVERIFY2(m_devstack.start(QStringLiteral(CORVANE_DEVSTACK_BINARY), &error), qPrintable(error));
        m_devstack.control("POST", QStringLiteral("google/auto-choose"),
                           {{QStringLiteral("account"), kDevelopmentAccount}});
        // Short-lived pairs: a revoked session is found out at the next renewal, within seconds.
        m_devstack.control("PUT", QStringLiteral("token-lifetimes"),
                           {{QStringLiteral("backendAccess"), 20},
                            {QStringLiteral("backendRefresh"), 86400},
                            {QStringLiteral("identityAccess"), 300},
                            {QStringLiteral("identityRefresh"), 86400}});
        QVERIFY(m_home.isValid());
        QVERIFY(m_home.writeConfig(m_devstack.clientConfig()));
        QVERIFY(installBrowser(m_home));
    }

    void cleanupTestCase() {
        stop(m_statusArea);
        m_devstack.stopAll();
        stopBrowser(m_home);
        // Off the bus before it goes, so that no call reaches it while it is deleted.
        QDBusConnection(QStringLiteral("notifications"))
            .unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
        // Deleted in its own thread, before that thread ends: its destruction is a signal the bus relays.
        if (m_notifications)
            m_notifications->deleteLater();
        m_notificationThread.quit();
        m_notificationThread.wait();
    }

    // Started at login before the panel: the window shows, since there is nowhere else to be; when the
    // status area comes, the icon moves in and the window goes.
    void aStatusAreaThatComesLateTakesTheWindow() {
        QProcess client;
        QByteArray output;
        const auto stopClient = qScopeGuard([&client] { stop(client); });
        startClient(client, {QStringLiteral("--autostart")});
        QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
        QVERIFY2(waitForWindow(true, 10000), output.constData());
        QTest::qWait(10000);
        QVERIFY(windowShown());

        QVERIFY2(startStatusArea(), m_statusAreaOutput.constData());
        QVERIFY2(waitForOutput(m_statusArea, m_statusAreaOutput, "registered ", 20000),
                 QByteArray(m_statusAreaOutput + output + client.readAll()).constData());
        QVERIFY2(waitForWindow(false, 10000), QByteArray(output + client.readAll()).constData());
        QVERIFY2(waitForOutput(client, output, "A status area has appeared", 1000), output.constData());
    }

    // The window shown: the pop-up tells, and the desktop hears nothing.
    void aSessionEndingInSightIsToldInTheWindowOnly() {
        QProcess client;
        QByteArray output;
        const auto stopClient = qScopeGuard([&client] { stop(client); });
        startClient(client, {});
        QVERIFY2(waitForOutput(client, output, kSignInPage, 30000), output.constData());
        QVERIFY2(pressSignIn(client, output), output.constData());
        QVERIFY2(waitForOutput(client, output, kHomePage, kSignInTimeoutMs), output.constData());
        QVERIFY(windowShown());
        endTheSession(client, output);
        QTest::qWait(1000);
        QCOMPARE(m_notifications->shown().size(), 0);

        // Signed in again for the next step, which starts at login from the stored session.
        stopBrowser(m_home);
        const qsizetype signedOut = output.size();
        QVERIFY2(pressSignIn(client, output), output.constData());
        QByteArray again = output.mid(signedOut);
        QVERIFY2(waitForOutput(client, again, "Streaming connection is up", kSignInTimeoutMs),
                 again.constData());
    }

    // Hidden in the status area: one notification, with the application's icon and desktop entry; a click
    // on it shows the window.
    void aSessionEndingWhileHiddenReachesTheDesktop() {
        QProcess client;
        QByteArray output;
        const auto stopClient = qScopeGuard([&client] { stop(client); });
        startClient(client, {QStringLiteral("--autostart")});
        QVERIFY2(waitForOutput(client, output, "Streaming connection is up", 30000), output.constData());
        QVERIFY(!windowShown());
        endTheSession(client, output);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown().size(), 1, 5000);
        QTest::qWait(1000);
        const QList<NotificationStandIn::Shown> shown = m_notifications->shown();
        QCOMPARE(shown.size(), 1);
        const NotificationStandIn::Shown &ended = shown.first();
        QCOMPARE(ended.application, QStringLiteral("Corvane"));
        QCOMPARE(ended.icon, QStringLiteral("corvane"));
        QCOMPARE(ended.summary, QStringLiteral("Signed out"));
        QCOMPARE(ended.body, QStringLiteral("Your session has ended. Please sign in again."));
        QCOMPARE(ended.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.corvane.desktop"));
        QVERIFY2(ended.actions.contains(QStringLiteral("default")), qPrintable(ended.actions.join(u' ')));

        // What the desktop does when the user clicks the notification, sent from the service's own name.
        QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        click << ended.id << QStringLiteral("default");
        QVERIFY(QDBusConnection(QStringLiteral("notifications")).send(click));
        QVERIFY2(waitForWindow(true, 10000), QByteArray(output + client.readAll()).constData());
    }
};

QTEST_MAIN(TestE2EAway)
#include "tst_e2e_away.moc"
