/*
 * Exercises LoopbackListener over real TCP connections to its port, using hand-built HTTP/1.1
 * requests sent through RawClient. Each test function and data row gets a fresh listener, started
 * with a fixed state and nonce on a FakeTimerSource. Time limits therefore pass only when a test
 * calls advance, never in real time. The helpers build the form POST to /response that the served
 * page's script makes, so each case can change one header or field and check the status. Cases
 * then check whether the wait went on (finished not emitted, failure empty) or ended (finished
 * once, with tokens or a failure text).
 */
#include "data/auth/google/google_loopback_listener.h"
#include "fake_browser.h"
#include "fake_timer_source.h"
#include "raw_socket.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace corvane;
using namespace corvane::google;
using namespace std::chrono_literals;

namespace {
// kState is 64 characters long. The "other state" row keeps its first 63 and appends 'x', so the
// forged value has the same length and differs only in its last character.
const QString kState = QStringLiteral("S0me-state_of-64-characters-0123456789abcdefghijklmnopqrstuvwxyz");
const QString kNonce = QStringLiteral("N0nce-of-64-characters_0123456789abcdefghijklmnopqrstuvwxyz-ABCDE");
// A three-part identity token whose payload carries sub "1" and this listener's nonce. The
// unreadable-token rows split it on '.' and index parts 0 to 2, so they rely on exactly that
// shape.
const QString kIdToken =
    identityToken({{QStringLiteral("sub"), QStringLiteral("1")}, {QStringLiteral("nonce"), kNonce}});

// Base64url without trailing '=' padding. Rows built with it decode cleanly, so they fail only on
// what the payload holds, not on its encoding.
QByteArray base64Url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
} // namespace

// Each slot starts from init's fresh listener. Data-driven slots get a fresh listener per row, so
// one row's refusals or tokens never carry into the next.
class TestGoogleLoopbackListener : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeTimerSource> m_timers;
    // Built with a reference to *m_timers, which is why cleanup destroys it before the timer
    // source.
    std::unique_ptr<LoopbackListener> m_listener;

    // The listener chooses its port when it starts, and the port is known only through
    // redirectUri. Every helper reads it back from there.
    quint16 port() const { return quint16(m_listener->redirectUri().port()); }
    // Sends one request on a new connection and reads until the listener closes it, so a status of
    // 0 means nothing came back.
    RawClient::Answer get(const QByteArray &target) {
        return RawClient::exchange(port(), RawClient::get(port(), target));
    }
    // What the page's script sends: the fragment's fields as a form, from the listener's own origin.
    QByteArray postRequest(const QByteArray &form, const QByteArray &extraHeaders = {}) const {
        return "POST /response HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(form.size()) + "\r\n" + extraHeaders + "\r\n" + form;
    }
    // Same as get(): one exchange, one fresh connection.
    RawClient::Answer post(const QByteArray &form, const QByteArray &extraHeaders = {}) {
        return RawClient::exchange(port(), postRequest(form, extraHeaders));
    }
    // Carries every field a real redirect fragment has. expires_in 3599 is later read back as
    // expiresInSeconds, and the state equals the one passed to start().
    static QByteArray validQuery() {
        return "access_token=ya29.access&token_type=Bearer&expires_in=3599&id_token=" + kIdToken.toLatin1() +
               "&state=" + kState.toLatin1();
    }

private Q_SLOTS:
    // Runs before every test function and every data row. Each case therefore starts with a
    // listener that has accepted nothing and new fake timers.
    void init() {
        m_timers = std::make_unique<testing::FakeTimerSource>();
        m_listener = std::make_unique<LoopbackListener>(*m_timers);
        m_listener->start(kState, kNonce);
    }
    // The listener goes first because it still refers to the timer source; the reverse order would
    // leave it holding a dangling reference.
    void cleanup() {
        m_listener.reset();
        m_timers.reset();
    }

    // The expected text is built from the URI's own port. Only the scheme, the host and the
    // absence of a path are pinned, and then the port is checked to be positive.
    void redirectAddressIsLoopbackWithoutPath() {
        const QUrl uri = m_listener->redirectUri();
        QCOMPARE(uri.toString(), QStringLiteral("http://127.0.0.1:%1").arg(uri.port()));
        QVERIFY(uri.port() > 0);
    }

    // GET / returns the page that turns the fragment into a form post. The assertions are
    // substring checks on its script.
    void rootPagePostsTheFragmentAndClearsItFromTheHistory() {
        const RawClient::Answer answer = get("/");
        QCOMPARE(answer.status(), 200);
        QVERIFY(answer.header("Content-Type").startsWith("text/html"));
        const QByteArray page = answer.body();
        QVERIFY(page.contains("window.location.hash"));
        // The fragment leaves the page's history entry before anything else happens.
        const qsizetype cleared = page.indexOf("history.replaceState(null, '', '/')");
        // replaceState must appear in the page, after position 0.
        QVERIFY(cleared > 0);
        // It must also come before the submit. If form.submit() were missing, indexOf gives -1 and
        // the comparison fails, so this also checks that the submit exists.
        QVERIFY(cleared < page.indexOf("form.submit()"));
        QVERIFY(page.contains("form.method = 'post'"));
        QVERIFY(page.contains("form.action = '/response'"));
        // The tokens must travel in the POST body, never in a query string on /response.
        QVERIFY(!page.contains("/response?"));
        // Under "no-referrer" the browser would post with the origin "null", which is refused.
        QCOMPARE(answer.header("Referrer-Policy"), QByteArray("same-origin"));
        // Every answer closes its connection, and serving the page alone never ends the wait.
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
    }

    // The last two rows sit next to /response: a trailing slash and a longer name must not be
    // taken for the endpoint.
    void otherPathsGetAnImage_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("favicon") << QByteArray("/favicon.ico");
        QTest::newRow("nested") << QByteArray("/images/logo.png?size=2");
        QTest::newRow("response with a slash") << QByteArray("/response/");
        QTest::newRow("response prefix") << QByteArray("/responses");
    }

    // Any GET target other than / and the /done page gets an SVG image with status 200, and the
    // wait is not touched.
    void otherPathsGetAnImage() {
        QFETCH(QByteArray, target);
        const RawClient::Answer answer = get(target);
        QCOMPARE(answer.status(), 200);
        QCOMPARE(answer.header("Content-Type"), QByteArray("image/svg+xml"));
        QVERIFY(answer.body().startsWith("<svg"));
        QVERIFY(!m_listener->isFinished());
    }

    // Answers any local process can send: another request's state, or another request's identity token
    // (or none that can be read) under this request's state.
    void foreignAnswersAreRefusedAndTheWaitGoesOn_data() {
        // Each row pairs a form with the exact text the listener must return for it.
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("message");
        const QByteArray tokens = "access_token=ya29.access&id_token=" + kIdToken.toLatin1();
        const QByteArray state = "state=" + kState.toLatin1();
        // Every row in this first group reports the state mismatch, whatever else the form lacks.
        const QString wrongState = LoopbackListener::kStateMismatch;
        // Same length as kState, wrong last character: the compare must cover the whole value.
        QTest::newRow("other state") << tokens + "&state=" + kState.left(63).toLatin1() + 'x' << wrongState;
        QTest::newRow("no state") << tokens << wrongState;
        QTest::newRow("empty state") << tokens + "&state=" << wrongState;
        // Two copies of the right state are still refused, so a repeated field is never accepted
        // as one.
        QTest::newRow("state twice") << tokens + '&' + state + '&' + state << wrongState;
        // The state is checked before the tokens. A wrong state with no tokens reports
        // kStateMismatch, not kNoAccessToken, and so does not end the wait.
        QTest::newRow("wrong state before missing tokens") << QByteArray("state=other") << wrongState;
        // An empty body has no state at all, so it too is a state mismatch.
        QTest::newRow("nothing at all") << QByteArray() << wrongState;

        // Percent-encodes the token so that characters such as '*' or '.' reach the listener
        // unchanged after form decoding. The correct state is appended, so only the token decides
        // the outcome.
        const auto withIdToken = [&](const QString &idToken) -> QByteArray {
            return "access_token=ya29.access&id_token=" + QUrl::toPercentEncoding(idToken) + '&' + state;
        };
        const QString nonceMismatch = LoopbackListener::kNonceMismatch;
        // A 63-character prefix of kNonce: a partial match must not pass.
        QTest::newRow("other nonce") << withIdToken(
                                            identityToken({{QStringLiteral("nonce"), kNonce.left(63)}}))
                                     << nonceMismatch;
        // A readable payload with no nonce claim is a mismatch, not an unreadable token.
        QTest::newRow("no nonce") << withIdToken(
                                         identityToken({{QStringLiteral("sub"), QStringLiteral("1")}}))
                                  << nonceMismatch;
        // The payload parses, but its nonce is a number, which counts as a mismatch rather than as
        // unreadable.
        QTest::newRow("nonce not a text")
            << withIdToken(identityToken({{QStringLiteral("nonce"), 5}})) << nonceMismatch;
        // The rows below build tokens from kIdToken's own header and signature segments, so only
        // the payload or the segment count is wrong.
        const QString unreadable = LoopbackListener::kUnreadableIdToken;
        const QStringList parts = kIdToken.split(QLatin1Char('.'));
        // Two segments instead of three.
        QTest::newRow("two parts") << withIdToken(parts[0] + QLatin1Char('.') + parts[1]) << unreadable;
        // Four segments instead of three.
        QTest::newRow("four parts") << withIdToken(kIdToken + QStringLiteral(".x")) << unreadable;
        // The middle segment holds '*', which is outside the base64url alphabet.
        QTest::newRow("payload not base64")
            << withIdToken(parts[0] + QStringLiteral(".e30*.") + parts[2]) << unreadable;
        // Valid base64url whose decoded content is a bare word rather than JSON.
        QTest::newRow("payload not JSON")
            << withIdToken(parts[0] + QLatin1Char('.') + QString::fromLatin1(base64Url("nonce")) +
                           QLatin1Char('.') + parts[2])
            << unreadable;
        // A JSON array holding the correct nonce is still refused: the payload must be an object.
        QTest::newRow("payload a list")
            << withIdToken(parts[0] + QLatin1Char('.') +
                           QString::fromLatin1(base64Url("[\"" + kNonce.toLatin1() + "\"]")) +
                           QLatin1Char('.') + parts[2])
            << unreadable;
        // An empty middle segment.
        QTest::newRow("payload empty")
            << withIdToken(parts[0] + QStringLiteral("..") + parts[2]) << unreadable;
        // A plain value with no dots at all.
        QTest::newRow("not a token at all") << withIdToken(kNonce) << unreadable;
    }

    // The refusal must be answered and must leave the listener waiting: finished not emitted and
    // failure() empty. A later valid answer then succeeds.
    void foreignAnswersAreRefusedAndTheWaitGoesOn() {
        QFETCH(QByteArray, form);
        QFETCH(QString, message);
        // The spy counts emissions from here on, which lets the test tell a refusal apart from an
        // ending.
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        const RawClient::Answer answer = post(form);
        // The message travels in a text/plain 500 body, which is what the browser shows.
        QCOMPARE(answer.status(), 500);
        QCOMPARE(answer.header("Content-Type"), QByteArray("text/plain"));
        QCOMPARE(QString::fromUtf8(answer.body()), message);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!m_listener->isFinished());
        QVERIFY(m_listener->failure().isEmpty());

        // The sign-in's own redirect still gets through.
        QCOMPARE(post(validQuery()).status(), 303);
        QCOMPARE(finished.count(), 1);
        QVERIFY(m_listener->tokens());
        QCOMPARE(m_listener->tokens()->accessToken, QStringLiteral("ya29.access"));
    }

    // Here the state matches, so the listener takes the request as the real redirect and ends the
    // wait with a failure.
    void redirectsWithTheRightStateButNoTokensEndTheWait_data() {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("message");
        const QByteArray access = "access_token=ya29.access";
        const QByteArray id = "id_token=" + kIdToken.toLatin1();
        const QByteArray state = "state=" + kState.toLatin1();
        // The id token is present but the access token is missing.
        QTest::newRow("no access token") << id + '&' + state << LoopbackListener::kNoAccessToken;
        // An empty access token counts as missing.
        QTest::newRow("empty access token")
            << "access_token=&" + id + '&' + state << LoopbackListener::kNoAccessToken;
        // A form with neither token reports kNoAccessToken. Together with the "no id token" row,
        // this shows the access token is checked before the id token.
        QTest::newRow("error instead of tokens")
            << "error=access_denied&" + state << LoopbackListener::kNoAccessToken;
        // The access token is present but the id token is missing.
        QTest::newRow("no id token") << access + '&' + state << LoopbackListener::kNoIdToken;
    }

    // Unlike the foreign answers, these emit finished once and store the same text in failure(),
    // with no tokens.
    void redirectsWithTheRightStateButNoTokensEndTheWait() {
        QFETCH(QByteArray, form);
        QFETCH(QString, message);
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        const RawClient::Answer answer = post(form);
        QCOMPARE(answer.status(), 500);
        QCOMPARE(QString::fromUtf8(answer.body()), message);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_listener->tokens());
        QCOMPARE(m_listener->failure(), message);
    }

    // A successful post answers 303 to /done, with no-store and no-referrer, so the token-bearing
    // request is neither cached nor sent on as a referrer.
    void validRedirectEndsTheWaitAndLeadsToACleanAddress() {
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        const RawClient::Answer answer = post(validQuery());
        QCOMPARE(answer.status(), 303);
        QCOMPARE(answer.header("Location"), QByteArray("/done"));
        QCOMPARE(answer.header("Cache-Control"), QByteArray("no-store"));
        QCOMPARE(answer.header("Referrer-Policy"), QByteArray("no-referrer"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(m_listener->tokens());
        QCOMPARE(m_listener->tokens()->accessToken, QStringLiteral("ya29.access"));
        QCOMPARE(m_listener->tokens()->idToken, kIdToken);
        // The value comes from the form's expires_in=3599.
        QCOMPARE(m_listener->tokens()->expiresInSeconds, std::optional<qint64>(3599));
        QVERIFY(m_listener->failure().isEmpty());

        // The /done page is served after the success.
        const RawClient::Answer done = get("/done");
        QCOMPARE(done.status(), 200);
        QVERIFY(done.body().contains("Credentials successfully verified."));
        QVERIFY(done.body().contains("This window can be closed now."));
        // No timer is left running once the sign-in has ended and /done is served.
        QCOMPARE(m_timers->activeTimers(), 0);
    }

    // /done is 404 before any sign-in. A post with a duplicated access_token is answered 500 and
    // does not make /done available.
    void donePageOnlyAfterASignIn() {
        QCOMPARE(get("/done").status(), 404);
        QCOMPARE(post(validQuery() + "&access_token=twice").status(), 500);
        QCOMPARE(get("/done").status(), 404);
    }

    void formValuesAreDecoded() {
        // The dots of the token are sent as %2E, which decoding must turn back into kIdToken.
        const QByteArray idToken = kIdToken.toLatin1().replace('.', "%2E");
        QCOMPARE(
            post("access_token=a%2Fb%3Dc+d%2B&id_token=" + idToken + "&state=" + kState.toLatin1()).status(),
            303);
        QVERIFY(m_listener->tokens());
        QCOMPARE(m_listener->tokens()->accessToken, QStringLiteral("a/b=c d+"));
        QCOMPARE(m_listener->tokens()->idToken, kIdToken);
        // With no expires_in field, expiresInSeconds stays empty rather than zero.
        QCOMPARE(m_listener->tokens()->expiresInSeconds, std::nullopt);
    }

    // The body is split across two sends. The listener must wait for Content-Length bytes before
    // it answers.
    void bodyArrivingInPiecesIsRead() {
        const QByteArray request = postRequest(validQuery());
        RawClient client;
        QVERIFY(client.connectTo(port()));
        // Everything except the last 20 bytes, which all belong to the body.
        client.send(request.left(request.size() - 20));
        // Nothing may come back while the body is still short.
        QVERIFY(client.readPending().isEmpty());
        client.send(request.right(20));
        QCOMPARE(client.readUntilClosed().status(), 303);
        QVERIFY(m_listener->tokens());
    }

    void requestsFromOtherSites_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::newRow("other origin") << QByteArray("Origin: http://evil.test\r\n") << 403;
        QTest::newRow("opaque origin") << QByteArray("Origin: null\r\n") << 403;
        QTest::newRow("other port") << QByteArray("Origin: http://127.0.0.1:1\r\n") << 403;
        QTest::newRow("other loopback name") << QByteArray("Origin: http://localhost:%PORT%\r\n") << 403;
        QTest::newRow("https origin") << QByteArray("Origin: https://127.0.0.1:%PORT%\r\n") << 403;
        QTest::newRow("cross-site") << QByteArray("Sec-Fetch-Site: cross-site\r\n") << 403;
        QTest::newRow("same-site") << QByteArray("Sec-Fetch-Site: Same-Site\r\n") << 403;
        // A correct Origin does not help when Sec-Fetch-Site says cross-site: both headers are
        // checked.
        QTest::newRow("own origin, cross-site fetch")
            << QByteArray("Origin: http://127.0.0.1:%PORT%\r\nSec-Fetch-Site: cross-site\r\n") << 403;
        // %PORT% is replaced at run time with the listener's port, since the data function cannot
        // know it yet.
        QTest::newRow("own origin") << QByteArray("Origin: http://127.0.0.1:%PORT%\r\n") << 303;
        QTest::newRow("same-origin") << QByteArray("Sec-Fetch-Site: same-origin\r\n") << 303;
        QTest::newRow("typed by the user") << QByteArray("Sec-Fetch-Site: none\r\n") << 303;
    }

    void requestsFromOtherSites() {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        // Substitutes the port, which is only known once init has started the listener.
        headers.replace("%PORT%", QByteArray::number(port()));
        // Even with the right state: another site's page has no business here.
        const RawClient::Answer answer = post(validQuery(), headers);
        QCOMPARE(answer.status(), status);
        // After a 403 nothing has been taken, and a plain valid post still ends the wait. That is
        // what makes the check below hold in both branches.
        if (status == 403) {
            QVERIFY(!m_listener->isFinished());
            QVERIFY(!m_listener->tokens());
            QCOMPARE(post(validQuery()).status(), 303);
        }
        QVERIFY(m_listener->tokens());
    }

    // The three ways a wait ends. After each, the port must stay bound until the object is
    // destroyed.
    void portStaysBoundUntilTheListenerGoes_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("signed in") << QStringLiteral("signed in");
        QTest::newRow("time limit") << QStringLiteral("time limit");
        QTest::newRow("cancelled") << QStringLiteral("cancelled");
    }

    // Tries to bind the port again from outside to see whether it is still held.
    void portStaysBoundUntilTheListenerGoes() {
        QFETCH(QString, end);
        const quint16 bound = port();
        const auto canTakeThePort = [bound] {
            QTcpServer other;
            return other.listen(QHostAddress::LocalHost, bound);
        };
        QVERIFY(!canTakeThePort());
        // Refused requests do not close the server.
        QCOMPARE(post("state=wrong").status(), 500);
        QCOMPARE(post(validQuery(), "Origin: http://evil.test\r\n").status(), 403);
        QVERIFY(!canTakeThePort());

        // Ends the wait by success, by 60 s of fake time, or by cancel(), which must return true
        // while waiting.
        if (end == QLatin1String("signed in"))
            QCOMPARE(post(validQuery()).status(), 303);
        else if (end == QLatin1String("time limit"))
            m_timers->advance(60s);
        else
            QVERIFY(m_listener->cancel());
        QVERIFY(m_listener->isFinished());
        // The wait has ended, yet the socket stays open.
        QVERIFY(m_listener->isListening());
        QVERIFY(!canTakeThePort());
        // A redirect that comes late is refused, and its tokens are not taken.
        QCOMPARE(post(validQuery().replace("ya29.access", "ya29.late")).status(), 503);
        if (m_listener->tokens())
            QCOMPARE(m_listener->tokens()->accessToken, QStringLiteral("ya29.access"));

        // Only destroying the listener releases the port.
        m_listener.reset();
        QVERIFY(canTakeThePort());
    }

    void malformedRequestsAreRefusedAndTheWaitGoesOn_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // %PORT% is replaced in the test function, as in requestsFromOtherSites.
        const QByteArray host = "Host: 127.0.0.1:%PORT%\r\n";
        QTest::newRow("no host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("other host") << QByteArray("GET / HTTP/1.1\r\nHost: evil.test:%PORT%\r\n\r\n") << 400;
        QTest::newRow("host twice") << "GET / HTTP/1.1\r\n" + host + host + "\r\n" << 400;
        QTest::newRow("lower-case method") << "get / HTTP/1.1\r\n" + host + "\r\n" << 400;
        QTest::newRow("two spaces") << "GET  / HTTP/1.1\r\n" + host + "\r\n" << 400;
        // An absolute-form target is refused; only origin-form paths are accepted.
        QTest::newRow("absolute target") << "GET http://127.0.0.1/ HTTP/1.1\r\n" + host + "\r\n" << 400;
        QTest::newRow("other version") << "GET / HTTP/2.0\r\n" + host + "\r\n" << 400;
        QTest::newRow("no version") << "GET /\r\n" + host + "\r\n" << 400;
        QTest::newRow("control character") << "GET /a\x01 HTTP/1.1\r\n" + host + "\r\n" << 400;
        // Lines ending in a bare LF are refused even though a CRLF pair follows them.
        QTest::newRow("bare line feeds")
            << QByteArray("GET / HTTP/1.1\nHost: 127.0.0.1:%PORT%\n\r\n\r\n") << 400;
        QTest::newRow("header without colon") << "GET / HTTP/1.1\r\n" + host + "Broken\r\n\r\n" << 400;
        // A header line starting with a space, which would continue the previous header, is
        // refused.
        QTest::newRow("folded header") << "GET / HTTP/1.1\r\n" + host + " folded: x\r\n\r\n" << 400;
        const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
        // GET on /response is 405 rather than the image, so tokens in a query string are never
        // served or read.
        QTest::newRow("tokens in a GET query")
            << "GET /response?access_token=a&id_token=i&state=" + kState.toLatin1() + " HTTP/1.1\r\n" + host +
                   "\r\n"
            << 405;
        // POST is allowed only on /response.
        QTest::newRow("post elsewhere") << "POST / HTTP/1.1\r\n" + host + form + "Content-Length: 0\r\n\r\n"
                                        << 405;
        // Without Content-Length, or with a doubled or negative one, the body size is unknown and
        // the request is refused.
        QTest::newRow("post without length") << "POST /response HTTP/1.1\r\n" + host + form + "\r\n" << 400;
        QTest::newRow("length twice")
            << "POST /response HTTP/1.1\r\n" + host + form + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n"
            << 400;
        QTest::newRow("signed length")
            << "POST /response HTTP/1.1\r\n" + host + form + "Content-Length: -1\r\n\r\n"
            << 400;
        // Chunked transfer encoding is refused even with a valid empty chunk.
        QTest::newRow("chunked") << "POST /response HTTP/1.1\r\n" + host + form +
                                        "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                                 << 400;
        // Only form-encoded bodies are accepted; JSON gets 415.
        QTest::newRow("json") << "POST /response HTTP/1.1\r\n" + host +
                                     "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"
                              << 415;
    }

    // Every malformed request gets its own status and a closed connection, and a valid post
    // afterwards still ends the wait.
    void malformedRequestsAreRefusedAndTheWaitGoesOn() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        request.replace("%PORT%", QByteArray::number(port()));
        const RawClient::Answer answer = RawClient::exchange(port(), request);
        QCOMPARE(answer.status(), status);
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
        QCOMPARE(post(validQuery()).status(), 303);
    }

    // A head over the cap gets 431 whether or not its blank line ever comes. A body over its cap
    // gets 413.
    void oversizedRequestIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("long head") << QStringLiteral("long head") << 431;
        QTest::newRow("endless head") << QStringLiteral("endless head") << 431;
        QTest::newRow("long body") << QStringLiteral("long body") << 413;
    }

    void oversizedRequestIsRefused() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QByteArray request;
        if (kind == QLatin1String("long body")) {
            // A 16 KiB fill field on top of the valid form pushes the body over its cap.
            request = postRequest(validQuery() + "&fill=" + QByteArray(16 * 1024, 'a'));
        } else {
            // chopped(2) removes the final CRLF of the GET head, so X-Fill joins the headers. 17
            // KiB is past the cap that requestJustUnderTheCapIsServed shows is still served.
            request = RawClient::get(port(), "/").chopped(2) + "X-Fill: " + QByteArray(17 * 1024, 'a');
            // Only "long head" gets its blank line. "endless head" must be refused on size alone.
            if (kind == QLatin1String("long head"))
                request += "\r\n\r\n";
        }
        const RawClient::Answer answer = RawClient::exchange(port(), request);
        QCOMPARE(answer.status(), status);
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
    }

    // Pads a GET / head to exactly 16384 bytes and expects it served. Together with the 17 KiB
    // case, this places the head cap.
    void requestJustUnderTheCapIsServed() {
        QByteArray request = RawClient::get(port(), "/");
        request.insert(request.size() - 2,
                       "X-Fill: " + QByteArray(16 * 1024 - request.size() - 10, 'a') + "\r\n");
        QCOMPARE(request.size(), 16 * 1024);
        QCOMPARE(RawClient::exchange(port(), request).status(), 200);
    }

    // Status 0 means the listener closed the connection without sending a byte.
    void slowConnectionsAreDropped_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("status"); // 0: closed without a word
        QTest::newRow("silent") << QString() << 5000 << 0;
        QTest::newRow("part of the request line") << QStringLiteral("request line") << 5000 << 408;
        QTest::newRow("head without its end") << QStringLiteral("head") << 5000 << 408;
        // The head came in time; the body has ten seconds of its own.
        QTest::newRow("body without its end") << QStringLiteral("body") << 10000 << 408;
    }

    void slowConnectionsAreDropped() {
        QFETCH(QString, sent);
        QFETCH(int, limitMs);
        QFETCH(int, status);
        // In turn: part of the request line, a full GET head without its closing CRLF, and a POST
        // whose last 10 body bytes are held back.
        const QByteArray bytes = sent == QLatin1String("request line") ? QByteArray("GET / HT")
                                 : sent == QLatin1String("head") ? RawClient::get(port(), "/").chopped(2)
                                 : sent == QLatin1String("body") ? postRequest(validQuery()).chopped(10)
                                                                 : QByteArray();
        RawClient slow;
        QVERIFY(slow.connectTo(port()));
        if (!bytes.isEmpty())
            slow.send(bytes);
        // Nothing has been answered yet.
        QVERIFY(slow.readPending().isEmpty());
        // One fake millisecond before the limit, the connection must still be open with nothing
        // sent.
        m_timers->advance(std::chrono::milliseconds(limitMs - 1));
        QVERIFY(slow.readPending().isEmpty());
        QVERIFY(slow.isOpen());
        // The final millisecond is what triggers the answer and the close.
        m_timers->advance(1ms);
        const RawClient::Answer answer = slow.readUntilClosed();
        QVERIFY(answer.closed);
        QCOMPARE(answer.status(), status);
        // A connection that never spoke gets no answer at all.
        if (status == 0)
            QVERIFY(answer.raw.isEmpty());
        QVERIFY(!m_listener->isFinished());
        // A dropped slow client does not end the wait.
        QCOMPARE(post(validQuery()).status(), 303);
    }

    // After success only the pages a browser still needs are served: an open connection may fetch
    // /done, but new posts get 503.
    void afterTheSignInOnlyItsLastPageIsServed() {
        RawClient early;
        QVERIFY(early.connectTo(port()));
        // Gives the listener time to accept this connection before the sign-in ends.
        early.readPending();

        RawClient winner;
        QVERIFY(winner.connectTo(port()));
        // A second request on the same connection is not read.
        winner.send(postRequest(validQuery()) + RawClient::get(port(), "/"));
        const RawClient::Answer answer = winner.readUntilClosed();
        QCOMPARE(answer.status(), 303);
        QCOMPARE(answer.raw.count("HTTP/1.1 "), 1);
        QVERIFY(m_listener->isFinished());

        // A connection opened before the end is still answered: the browser's next page may come on it.
        early.send(RawClient::get(port(), "/done"));
        QCOMPARE(early.readUntilClosed().status(), 200);
        QCOMPARE(post(validQuery()).status(), 503);
    }

    void onlyThe127Address() {
        RawClient other;
        if (!other.connectTo(port(), QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("this system does not route 127.0.0.2 to the loopback interface");
        other.send(postRequest(validQuery()));
        const RawClient::Answer answer = other.readUntilClosed();
        QVERIFY(answer.closed);
        QVERIFY(answer.raw.isEmpty());
        QVERIFY(!m_listener->isFinished());
    }

    // When every place is taken, a newcomer is served and the connection silent for longest goes: idle
    // connections of other processes cannot keep the browser out.
    void fullListenerDropsTheConnectionSilentForLongest() {
        // Sixteen idle connections, which this test expects to take every place. readPending(20)
        // gives the listener 20 ms to accept each one, so their ages follow the vector order.
        std::vector<RawClient> idle(16);
        for (RawClient &client : idle) {
            QVERIFY(client.connectTo(port()));
            client.readPending(20);
        }
        // The oldest one is sending its request: the second oldest is now the one silent for longest.
        const QByteArray request = RawClient::get(port(), "/");
        // The first 8 bytes of the GET resets idle[0]'s silence, which leaves idle[1] as the one
        // silent for longest.
        idle[0].send(request.left(8));
        idle[0].readPending(20);

        RawClient newcomer;
        QVERIFY(newcomer.connectTo(port()));
        newcomer.send(postRequest(validQuery()));
        QCOMPARE(newcomer.readUntilClosed().status(), 303);
        QVERIFY(m_listener->tokens());

        // idle[1] is the connection dropped for the newcomer: it is closed within 1000 ms with no
        // bytes.
        const RawClient::Answer dropped = idle[1].readUntilClosed(1000);
        QVERIFY(dropped.closed);
        QVERIFY(dropped.raw.isEmpty());
        // Finishing the request after the sign-in still gets 200, like the early connection in the
        // previous test.
        idle[0].send(request.mid(8));
        QCOMPARE(idle[0].readUntilClosed().status(), 200);
        // Connections 2 to 15 must all still be open; the index is printed on failure.
        for (std::size_t i = 2; i < idle.size(); ++i)
            QVERIFY2(idle[i].isOpen(), qPrintable(QString::number(i)));
    }

    // A connection pouring out a body beyond the cap is answered and cut off; the browser's answer still
    // ends the wait.
    void endlessBodyIsCutOff() {
        // Declares a body of 999999999 bytes and sends 256 KiB of it at once.
        RawClient endless;
        QVERIFY(endless.connectTo(port()));
        endless.send(
            "POST /response HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) +
            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 999999999\r\n\r\n" +
            QByteArray(256 * 1024, 'a'));
        const RawClient::Answer answer = endless.readUntilClosed();
        // The listener answers 413 and closes without reading the declared length, and the wait
        // continues.
        QCOMPARE(answer.status(), 413);
        QVERIFY(answer.closed);
        QVERIFY(!m_listener->isFinished());
        QCOMPARE(post(validQuery()).status(), 303);
    }

    // Fake time stands for the clock: 59999 ms leaves the wait running, and the 60000th ms ends it
    // with kTimedOut.
    void waitIsLimitedToSixtySeconds() {
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        m_timers->advance(59999ms);
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_listener->isListening());
        m_timers->advance(1ms);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_listener->failure(), LoopbackListener::kTimedOut);
    }

    // A second fail() and the timer expiring afterwards do not emit again. The first message is
    // kept.
    void failEndsTheWaitOnce() {
        QSignalSpy finished(m_listener.get(), &LoopbackListener::finished);
        m_listener->fail(QStringLiteral("browser gone"));
        m_listener->fail(QStringLiteral("again"));
        m_timers->advance(60s);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_listener->failure(), QStringLiteral("browser gone"));
    }
};

QTEST_GUILESS_MAIN(TestGoogleLoopbackListener)
#include "tst_google_loopback_listener.moc"
