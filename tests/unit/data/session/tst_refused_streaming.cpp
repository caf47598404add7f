// A backend (or a firewall, a proxy in front of it) that refuses every upgrade of the streaming
// connection for ten minutes, on virtual time, with the real keeper, session repository and stream
// against a loopback server. What every client of a fleet does then is what the server receives.
#include "await.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/session/session_keeper.h"
#include "data/session/session_repository_impl.h"
#include "data/web_sockets/server_pod_web_socket_provider.h"
#include "fake_connectivity_service.h"
#include "fake_timer_source.h"
#include "preferences_fixture.h"
#include "raw_http_server.h"
#include "session_fakes.h"
#include "test_message_log.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using backend::StreamingStatus;
using backend::authorization::AuthSession;

namespace {

class StoredKey final : public backend::AuthenticationKeyManager {
public:
    QCoro::Task<std::optional<QString>> get() override { co_return u"token"_s; }
};

struct Rig {
    Journal journal;
    PreferencesFixture store;
    FakeTimerSource timers;
    RawHttpServer server;
    qint64 now = kNow;
    std::shared_ptr<FakeKeycloak> keycloak = std::make_shared<FakeKeycloak>(journal);
    std::shared_ptr<FakeSessionApi> sessionApi = std::make_shared<FakeSessionApi>(journal, store.preferences);
    std::shared_ptr<SessionRepositoryImpl> sessions = std::make_shared<SessionRepositoryImpl>(
        sessionApi, keycloak, store.preferences, SessionLifeTimeHelper([this] { return atSeconds(now); }),
        &timers, [] { return 0.0; });
    std::shared_ptr<FakeConnectivityService> platform =
        std::make_shared<FakeConnectivityService>(ConnectivityKind::ethernet);
    std::shared_ptr<InternetConnectionManager> internet =
        std::make_shared<InternetConnectionManager>(platform);
    std::shared_ptr<ServerPodClientProvider> clients =
        std::make_shared<ServerPodClientProvider>(server.baseUrl(), std::make_shared<StoredKey>(), timers);
    std::shared_ptr<ServerPodWebSocketProvider> sockets;
    std::unique_ptr<SessionKeeper> keeper;
    bool ended = false;

    explicit Rig(int status) {
        server.setAnswer({.status = status, .body = "refused", .contentType = "text/plain", .close = true});
        // Pairs that live a day: every renewal in these ten minutes is one a refusal asked for.
        sessionApi->issue = [this] {
            return AuthSession(
                {.access = accessToken(now, now + 86'400), .refresh = refreshToken(now + 7 * 86'400)});
        };
        sessionApi->issued = sessionApi->issue();
        await(store.preferences->setSession(sessionApi->issued));
        QTRY_VERIFY(internet->hasInternet());
        sockets = std::make_shared<ServerPodWebSocketProvider>(clients, internet, timers);
        keeper = std::make_unique<SessionKeeper>(sessions, sockets, timers);
        keeper->setOnEnded([this] { ended = true; });
        keeper->start();
        sockets->attachToStreamingServer();
        settle();
    }

    ~Rig() {
        keeper->stop();
        sockets->dispose();
        QCoreApplication::processEvents();
    }

    backend::Client &client() { return clients->client(); }

    // Lets the loopback answer of an attempt under way arrive before time moves on.
    void settle() {
        (void)QTest::qWaitFor(
            [this] { return client().streamingConnectionStatus() != StreamingStatus::connecting; }, 5000);
        QCoreApplication::processEvents();
    }

    void pass(std::chrono::seconds duration) {
        for (qint64 second = 0; second < duration.count(); ++second) {
            ++now;
            timers.advance(1s);
            settle();
        }
    }

    int upgrades() const {
        int count = 0;
        for (const RawHttpServer::Request &request : server.requests())
            count += request.path.startsWith("/websocket");
        return count;
    }
    int renewals() const { return int(journal.count(u"backend.refreshToken kc-access"_s)); }
};

} // namespace

class TestRefusedStreaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyUpgradeRefusedForTenMinutes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fewestRenewals");
        QTest::addColumn<int>("mostRenewals");
        // Renewed at once, then 5, 10, 20, 40, 80 and 160 s after each renewed pair was refused too (a
        // countdown's worth more each, the stream's own pace): about 8, not one per refusal.
        QTest::newRow("401: the session's refusal") << 401 << 6 << 9;
        // Anyone's refusal: a new session would not change it.
        QTest::newRow("403: a firewall or a proxy") << 403 << 0 << 0;
        QTest::newRow("503: the backend is away") << 503 << 0 << 0;
    }
    void everyUpgradeRefusedForTenMinutes() {
        QFETCH(int, status);
        QFETCH(int, fewestRenewals);
        QFETCH(int, mostRenewals);
        TestMessageLog log;
        Rig rig(status);

        rig.pass(10min);

        // One attempt per 5-second countdown, and one more at most after each renewal.
        const int renewals = rig.renewals();
        QVERIFY2(renewals >= fewestRenewals && renewals <= mostRenewals,
                 qPrintable(QString::number(renewals)));
        QVERIFY2(rig.upgrades() <= 600 / 5 + 1 + renewals, qPrintable(QString::number(rig.upgrades())));
        QVERIFY2(rig.upgrades() >= 600 / 6, qPrintable(QString::number(rig.upgrades())));
        QVERIFY(!rig.ended);
        QVERIFY(rig.keeper->sessionGeneration() == quint64(renewals));

        // The same refusal over and over is a few lines, not one or more per attempt.
        const QStringList lines = log.messages();
        QVERIFY2(lines.size() < 60, qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.filter(u"Streaming connection ended: "_s).size(), 3); // the 1st, the 10th, the 100th
    }
};

QTEST_GUILESS_MAIN(TestRefusedStreaming)
#include "tst_refused_streaming.moc"
