/*
 * Tests that the web-sockets setup, run in a signed-in scope on top of the core post-auth setup,
 * yields one shared streaming provider whose connection status starts at disconnected. It also
 * checks that popping that scope ends the provider's status stream and unregisters both the
 * provider and the internet connection manager. The environment combines a locator, fake timers
 * and a fake ethernet connectivity service.
 */
#include "await.h"
#include "core/di/service_locator.h"
#include "corvane_client/di/di_groups.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"
#include "data/web_sockets/web_sockets_di.h"
#include "fake_connectivity_service.h"
#include "fake_timer_source.h"

#include <QTest>

using namespace corvane;
using backend::StreamingStatus;

namespace {

// Key manager that never yields a key, so the pod client registered below is built without one.
class NoKey final : public backend::AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return std::nullopt; }
};

} // namespace

class TestWebSocketsDI : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The signed-in scope gets its connectivity watch and one streaming provider built from it; popping the
    // scope disposes the provider.
    void authScopeBuildsAndDisposesTheProvider() {
        ServiceLocator locator;
        testing::FakeTimerSource timers;
        PlatformServices platform;
        auto connectivity = std::make_shared<testing::FakeConnectivityService>(ConnectivityKind::ethernet);
        platform.connectivity = connectivity;
        AppEnvironment env{locator, AppConfig{}, platform, timers};

        // The pod client lives in the outer scope, and only the auth scope is popped at the end.
        locator.pushScope(QStringLiteral("preAuth"));
        locator.registerSingletonWithDependencies<ServerPodClientProvider>(
            [&timers] {
                return std::make_shared<ServerPodClientProvider>(QStringLiteral("http://127.0.0.1:9/"),
                                                                 std::make_shared<NoKey>(), timers);
            },
            {});
        locator.pushScope(QStringLiteral("auth"));
        CoreDI().setupPostAuth(env);
        WebSocketsDI().setup(env);
        // Registrations may become ready asynchronously, so every one is awaited before any get.
        testing::await(locator.whenAllReady());

        const auto internet = locator.get<InternetConnectionManager>();
        // Polls until the manager has taken in the fake ethernet connection.
        QTRY_VERIFY(internet->hasInternet());
        const auto provider = locator.get<ServerPodWebSocketProvider>();
        // A second lookup gives the same pointer, so the provider is a single instance.
        QCOMPARE(locator.get<ServerPodWebSocketProvider>(), provider);

        QList<StreamingStatus> statuses;
        bool ended = false;
        auto subscription = provider->onConnectionStatusChanged().listen(
            [&](const StreamingStatus &s) { statuses << s; }, {}, [&] { ended = true; });
        // The new listener receives the current status right away, with nothing else after it.
        QCOMPARE(statuses, QList<StreamingStatus>{StreamingStatus::disconnected});

        // Awaiting the pop waits for disposal, so the end callback has run and both services are
        // gone by the next checks.
        testing::await(locator.popScope());
        QVERIFY(ended);
        QVERIFY(!locator.isRegistered<ServerPodWebSocketProvider>());
        QVERIFY(!locator.isRegistered<InternetConnectionManager>());
    }
};

QTEST_GUILESS_MAIN(TestWebSocketsDI)
#include "tst_web_sockets_di.moc"
