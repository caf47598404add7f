/*
 * Exercises a loopback HTTP listener that waits for one sign-in redirect. The tests talk to it
 * over raw sockets through RawClient and drive its clocks through a fake timer source. Each test
 * gets a fresh listener started with kState. The root page is expected to return a script that
 * carries the URL fragment to /response as a query, other paths get an SVG image, and /response
 * checks the state, then the access token, then the id token. A valid or refused redirect, a call
 * to fail, or 60 s of fake time ends the wait once, emits finished and closes the port; malformed,
 * slow, oversized or surplus requests are refused without ending it.
 */
#include "data/auth/google/google_loopback_listener.h"
#include "fake_timer_source.h"
#include "raw_socket.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::google;
using namespace std::chrono_literals;

namespace {
// Exactly 64 characters long; the "other state" row keeps that length and changes only the last
// character, so the listener must compare the whole value, not a prefix or the length.
const QString kState = QStringLiteral("S0me-state_of-64-characters-0123456789abcdefghijklmnopqrstuvwxyz");
} // namespace

class TestGoogleLoopbackListener : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeTimerSource> m_timers;
    // Built on a reference to *m_timers, which is why cleanup destroys it before the timer source.
    std::unique_ptr<LoopbackListener> m_listener;

    // The port is read back from the redirect URI, so no test needs to know which port the
    // listener picked.
    quint16 port() const { return quint16(m_listener->redirectUri().port()); }
    // Sends one GET for target and returns the whole answer read back from the listener.
    RawClient::Answer get(const QByteArray &target) {
        return RawClient::exchange(port(), RawClient::get(port(), target));
    }
    static QByteArray responseTarget(const QByteArray &query) { return "/response?" + query; }
    // A redirect query that passes every check: access and id tokens present, expires_in 3599, and
    // state equal to kState.
    static QByteArray validQuery() {
        return "access_token=ya29.access&token_type=Bearer&expires_in=3599&id_token=eyJ.id.sig&state=" +
               kState.toLatin1();
    }

private Q_SLOTS:
    void init() {
        m_timers = std::make_unique<testing::FakeTimerSource>();
        m_listener = std::make_unique<LoopbackListener>(*m_timers);
        m_listener->start(kState);
    }
    void cleanup() {
        // Reverse order of construction: the listener holds the timer source, so it must go first.
        m_listener.reset();
        m_timers.reset();
    }

    void redirectAddressIsLoopbackWithoutPath() {
        const QUrl uri = m_listener->redirectUri();
        QCOMPARE(uri.toString(), QStringLiteral("http://127.0.0.1:%1").arg(uri.port()));
        QVERIFY(uri.port() > 0);
    }

    void rootPageMovesTheFragmentIntoTheQuery() {
        const RawClient::Answer answer = get("/");
        QCOMPARE(answer.status(), 200);
        QVERIFY(answer.header("Content-Type").startsWith("text/html"));
        QVERIFY(answer.body().contains("<script>"));
        QVERIFY(answer.body().contains("window.location.hash"));
        QVERIFY(answer.body().contains("'/response?'"));
        // The root page closes its connection and leaves the wait running; only /response can end
        // it.
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
    }

    void otherPathsGetAnImage_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("favicon") << QByteArray("/favicon.ico");
        QTest::newRow("nested") << QByteArray("/images/logo.png?size=2");
        // /response is matched exactly, so a trailing slash or a longer name falls through to the
        // image.
        QTest::newRow("response with a slash") << QByteArray("/response/");
        QTest::newRow("response prefix") << QByteArray("/responses");
    }

    void otherPathsGetAnImage() {
        QFETCH(QByteArray, target);
        const RawClient::Answer answer = get(target);
        QCOMPARE(answer.status(), 200);
        QCOMPARE(answer.header("Content-Type"), QByteArray("image/svg+xml"));
        QVERIFY(answer.body().startsWith("<svg"));
        QVERIFY(!m_listener->isFinished());
    }

    void refusedRedirects_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("message");
        const QByteArray access = "access_token=ya29.access";
        const QByteArray id = "id_token=eyJ.id.sig";
        const QByteArray state = "state=" + kState.toLatin1();
        QTest::newRow("other state") << access + '&' + id + "&state=" + kState.left(63).toLatin1() + 'x'
                                     << LoopbackListener::kStateMismatch;
        QTest::newRow("no state") << access + '&' + id << LoopbackListener::kStateMismatch;
        QTest::newRow("empty state") << access + '&' + id + "&state=" << LoopbackListener::kStateMismatch;
        // Even two equal copies of the right state count as a mismatch.
        QTest::newRow("state twice") << access + '&' + id + '&' + state + '&' + state
                                     << LoopbackListener::kStateMismatch;
        // State is checked before tokens, so a query with a wrong state and no tokens reports the
        // mismatch.
        QTest::newRow("wrong state before missing tokens")
            << QByteArray("state=other") << LoopbackListener::kStateMismatch;
        QTest::newRow("no access token") << id + '&' + state << LoopbackListener::kNoAccessToken;
        QTest::newRow("empty access token")
            << "access_token=&" + id + '&' + state << LoopbackListener::kNoAccessToken;
        // With the right state, an error parameter and no access token reports the missing access
        // token rather than the error.
        QTest::newRow("error instead of tokens")
            << "error=access_denied&" + state << LoopbackListener::kNoAccessToken;
        QTest::newRow("no id token") << access + '&' + state << LoopbackListener::kNoIdToken;
        // An empty query fails on the state check first.
        QTest::newRow("nothing at all") << QByteArray() << LoopbackListener::kStateMismatch;
    }

    void refusedRedirects() {
        QFETCH(QByteArray, query);
        QFETCH(QString, message);
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        const RawClient::Answer answer = get(responseTarget(query));
        QCOMPARE(answer.status(), 500);
        QCOMPARE(answer.header("Content-Type"), QByteArray("text/plain"));
        QCOMPARE(QString::fromUtf8(answer.body()), message);
        // A refused redirect still ends the wait: finished fires once, no tokens are kept, failure
        // holds the same text the browser got, and the port stops listening.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_listener->tokens());
        QCOMPARE(m_listener->failure(), message);
        QVERIFY(!m_listener->isListening());
    }

    void validRedirectEndsTheWait() {
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        const RawClient::Answer answer = get(responseTarget(validQuery()));
        QCOMPARE(answer.status(), 200);
        QVERIFY(answer.body().contains("Credentials successfully verified."));
        QVERIFY(answer.body().contains("This window can be closed now."));
        QCOMPARE(answer.header("Cache-Control"), QByteArray("no-store"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(m_listener->tokens());
        QCOMPARE(m_listener->tokens()->accessToken, QStringLiteral("ya29.access"));
        QCOMPARE(m_listener->tokens()->idToken, QStringLiteral("eyJ.id.sig"));
        // expires_in=3599 is parsed into an optional integer; when the parameter is absent it
        // stays empty.
        QCOMPARE(m_listener->tokens()->expiresInSeconds, std::optional<qint64>(3599));
        QVERIFY(m_listener->failure().isEmpty());
        QVERIFY(!m_listener->isListening());
        // Success also cancels every pending timer, including the 60 s wait limit.
        QCOMPARE(m_timers->activeTimers(), 0);
    }

    // Values are percent-decoded once: %2F, %3D and %2B become '/', '=' and '+', and that '+' is
    // kept rather than read as a space.
    void percentEncodedValuesAreDecoded() {
        get(responseTarget("access_token=a%2Fb%3Dc&id_token=i%2Bd&state=" + kState.toLatin1()));
        QVERIFY(m_listener->tokens());
        QCOMPARE(m_listener->tokens()->accessToken, QStringLiteral("a/b=c"));
        QCOMPARE(m_listener->tokens()->idToken, QStringLiteral("i+d"));
        QCOMPARE(m_listener->tokens()->expiresInSeconds, std::nullopt);
    }

    void malformedRequestsAreRefusedAndTheWaitGoesOn_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // %PORT% is replaced with the listener's port in the test body, so each row carries a
        // matching Host header unless it tests a wrong one.
        const QByteArray host = "Host: 127.0.0.1:%PORT%\r\n";
        QTest::newRow("no host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("other host") << QByteArray("GET / HTTP/1.1\r\nHost: evil.test:%PORT%\r\n\r\n") << 400;
        QTest::newRow("host twice") << "GET / HTTP/1.1\r\n" + host + host + "\r\n" << 400;
        QTest::newRow("lower-case method") << "get / HTTP/1.1\r\n" + host + "\r\n" << 400;
        QTest::newRow("two spaces") << "GET  / HTTP/1.1\r\n" + host + "\r\n" << 400;
        QTest::newRow("absolute target") << "GET http://127.0.0.1/ HTTP/1.1\r\n" + host + "\r\n" << 400;
        QTest::newRow("other version") << "GET / HTTP/2.0\r\n" + host + "\r\n" << 400;
        QTest::newRow("no version") << "GET /\r\n" + host + "\r\n" << 400;
        QTest::newRow("control character") << "GET /a\x01 HTTP/1.1\r\n" + host + "\r\n" << 400;
        // Header lines ending in a bare line feed are refused even though the request still ends
        // with a proper blank line.
        QTest::newRow("bare line feeds")
            << QByteArray("GET / HTTP/1.1\nHost: 127.0.0.1:%PORT%\n\r\n\r\n") << 400;
        QTest::newRow("header without colon") << "GET / HTTP/1.1\r\n" + host + "Broken\r\n\r\n" << 400;
        QTest::newRow("folded header") << "GET / HTTP/1.1\r\n" + host + " folded: x\r\n\r\n" << 400;
        // A well-formed POST gets 405 rather than 400, since only GET is served.
        QTest::newRow("post") << "POST /response HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n" << 405;
    }

    void malformedRequestsAreRefusedAndTheWaitGoesOn() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        request.replace("%PORT%", QByteArray::number(port()));
        const RawClient::Answer answer = RawClient::exchange(port(), request);
        QCOMPARE(answer.status(), status);
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
        // The listener is still waiting after the refusal: a valid redirect on a new connection
        // succeeds.
        QCOMPARE(get(responseTarget(validQuery())).status(), 200);
    }

    void oversizedRequestIsRefused_data() {
        QTest::addColumn<bool>("terminated");
        QTest::newRow("long head") << true;
        QTest::newRow("endless head") << false;
    }

    void oversizedRequestIsRefused() {
        QFETCH(bool, terminated);
        // The fill header takes the place of the request's last two bytes and carries 17 KiB of
        // 'a', past the 16 KiB cap; without the terminator the head never ends, yet 431 is still
        // expected, so the cap is enforced while reading.
        QByteArray request = RawClient::get(port(), "/").chopped(2) + "X-Fill: " + QByteArray(17 * 1024, 'a');
        if (terminated)
            request += "\r\n\r\n";
        const RawClient::Answer answer = RawClient::exchange(port(), request);
        QCOMPARE(answer.status(), 431);
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
    }

    void requestJustUnderTheCapIsServed() {
        QByteArray request = RawClient::get(port(), "/");
        // The inserted line is 8 + n + 2 bytes with n = 16384 - size - 10, so the total is exactly
        // 16384; for a 60-byte request n is 16314 and the inserted line is 16324 bytes.
        request.insert(request.size() - 2,
                       "X-Fill: " + QByteArray(16 * 1024 - request.size() - 10, 'a') + "\r\n");
        QCOMPARE(request.size(), 16 * 1024);
        // A head of exactly 16 KiB is served, so the cap includes its limit.
        QCOMPARE(RawClient::exchange(port(), request).status(), 200);
    }

    void slowRequestTimesOut() {
        RawClient slow;
        QVERIFY(slow.connectTo(port()));
        // An unfinished request line leaves the connection waiting for more bytes.
        slow.send("GET / HT");
        QVERIFY(slow.readPending().isEmpty());
        // One millisecond short of 10 s nothing has been sent and the connection is still open.
        m_timers->advance(9999ms);
        QVERIFY(slow.readPending().isEmpty());
        QVERIFY(slow.isOpen());
        // At exactly 10 s of fake time the listener answers 408 and closes this connection without
        // ending the wait.
        m_timers->advance(1ms);
        const RawClient::Answer answer = slow.readUntilClosed();
        QCOMPARE(answer.status(), 408);
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
    }

    void nothingIsServedAfterTheSignIn() {
        RawClient early;
        QVERIFY(early.connectTo(port()));
        // Opened before the winning request and then left idle.
        early.readPending();

        RawClient winner;
        QVERIFY(winner.connectTo(port()));
        // A second request on the same connection is not read.
        winner.send(RawClient::get(port(), responseTarget(validQuery())) + RawClient::get(port(), "/"));
        const RawClient::Answer answer = winner.readUntilClosed();
        QCOMPARE(answer.status(), 200);
        // Only one response is written: the second, pipelined request is never answered.
        QCOMPARE(answer.raw.count("HTTP/1.1 "), 1);
        QVERIFY(m_listener->isFinished());

        // A connection opened before the end gets nothing for its request.
        early.send(RawClient::get(port(), "/"));
        const RawClient::Answer late = early.readUntilClosed();
        QVERIFY(late.closed);
        // The early connection is closed without a single byte.
        QVERIFY(late.raw.isEmpty());

        // The port is closed.
        RawClient after;
        // Once finished, the listener accepts no connections at all.
        QVERIFY(!after.connectTo(port()));
        QCOMPARE(after.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void onlyThe127Address() {
        RawClient other;
        if (!other.connectTo(port(), QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("this system does not route 127.0.0.2 to the loopback interface");
        other.send(RawClient::get(port(), responseTarget(validQuery())));
        const RawClient::Answer answer = other.readUntilClosed();
        QVERIFY(answer.closed);
        QVERIFY(answer.raw.isEmpty());
        QVERIFY(!m_listener->isFinished());
    }

    void connectionsBeyondTheCapAreDropped() {
        // Sixteen idle connections fill the listener's connection cap, so the seventeenth is
        // closed without any bytes.
        std::vector<RawClient> idle(16);
        for (RawClient &client : idle) {
            QVERIFY(client.connectTo(port()));
            client.readPending(20);
        }
        RawClient extra;
        QVERIFY(extra.connectTo(port()));
        extra.send(RawClient::get(port(), "/"));
        const RawClient::Answer dropped = extra.readUntilClosed();
        QVERIFY(dropped.closed);
        QVERIFY(dropped.raw.isEmpty());

        // A slot that frees up is usable again.
        idle.front().send(RawClient::get(port(), "/"));
        // Answering the first idle connection closes it, which frees one slot for a new
        // connection.
        QCOMPARE(idle.front().readUntilClosed().status(), 200);
        QCOMPARE(get(responseTarget(validQuery())).status(), 200);
    }

    void waitIsLimitedToSixtySeconds() {
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        // The overall wait is 60 s of fake time: nothing happens at 59.999 s, and at 60 s finished
        // fires with kTimedOut and the port closes.
        m_timers->advance(59999ms);
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_listener->isListening());
        m_timers->advance(1ms);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_listener->failure(), LoopbackListener::kTimedOut);
        QVERIFY(!m_listener->isListening());
        RawClient after;
        QVERIFY(!after.connectTo(port()));
    }

    void failEndsTheWaitOnce() {
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        m_listener->fail(QStringLiteral("browser gone"));
        // Only the first fail counts: neither the second call nor the later 60 s limit changes the
        // failure text or the finished count.
        m_listener->fail(QStringLiteral("again"));
        m_timers->advance(60s);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_listener->failure(), QStringLiteral("browser gone"));
    }
};

QTEST_GUILESS_MAIN(TestGoogleLoopbackListener)
#include "tst_google_loopback_listener.moc"
