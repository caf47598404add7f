/*
 * Drives ApiProviderCore against a local RawHttpServer and checks three things: what goes out on
 * the wire, what comes back to the caller, and what reaches the log. A fresh server is built for
 * every test function and data row through init and cleanup. Each test builds a core on an
 * address, awaits a post through the testing await helper, and then either compares the mapped
 * Json or turns the thrown failure into text with ErrorHandler::textOf. failureOf turns an awaited
 * task into an exception_ptr, so rows can compare failures without a try block. The proxy,
 * refused-connection, silent-server and cut-answer cases fix which transport fault ends as which
 * exception type.
 */
#include "await.h"
#include "core/exceptions/app_exception.h"
#include "core/network/api_provider_core.h"
#include "core/network/error_handler.h"
#include "core/network/proxy_error.h"
#include "http_debug_log.h"
#include "raw_http_server.h"
#include "test_message_log.h"
#include "token_fixture.h"

#include <QLoggingCategory>
#include <QTest>

using namespace corvane;

namespace {

// Mapper handed to post that returns the parsed answer unchanged, so each test sees exactly the
// Json the core produced.
Json identity(const Json &data) {
    return data;
}

// Runs the task to completion and returns what it threw, or a null exception_ptr when it finished
// normally. Any value the task produced is dropped, so callers can only inspect the failure path.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        corvane::testing::await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

// m_server is replaced before every row, so the configured answer and the recorded requests never
// carry over from one case to the next.
class TestApiProviderCore : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_server;

private Q_SLOTS:
    // Switched on once, before the first slot runs, so every test's traffic passes through the
    // HTTP debug log.
    void initTestCase() { corvane::testing::enableHttpDebugLog(); }
    // QtTest calls init before each data row as well as each function, so every row starts with an
    // empty request list.
    void init() { m_server = std::make_unique<RawHttpServer>(); }
    void cleanup() { m_server.reset(); }

    // Each row pairs a base and a path with the address the join must give. joinsUrls normalises
    // the expected text again, so the rows only fix how the join treats slashes, dot segments and
    // the separator.
    void joinsUrls_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << QStringLiteral("https://id.test/") << QStringLiteral("realms/r/token")
                               << QStringLiteral("https://id.test/realms/r/token");
        // A base ending in '/' joined to '/realms//r' has doubled slashes at the seam and inside
        // the path; both fold to one.
        QTest::newRow("double slash folded")
            << QStringLiteral("https://id.test/") << QStringLiteral("/realms//r")
            << QStringLiteral("https://id.test/realms/r");
        // 'a/b/' plus '../c/./d': the '..' removes 'b' and the './' is dropped, giving '/a/c/d'.
        QTest::newRow("dot segments") << QStringLiteral("https://id.test/a/b/") << QStringLiteral("../c/./d")
                                      << QStringLiteral("https://id.test/a/c/d");
        QTest::newRow("no separator added")
            << QStringLiteral("https://id.test/base") << QStringLiteral("path")
            << QStringLiteral("https://id.test/basepath");
        QTest::newRow("two scheme marks left alone")
            << QStringLiteral("https://id.test/") << QStringLiteral("x?u=http://y//z")
            << QStringLiteral("https://id.test/x?u=http://y//z");
    }
    void joinsUrls() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        // The expected side also goes through NormalizePathSegments, so two normalised forms are
        // compared rather than raw strings.
        QCOMPARE(ApiProviderCore::joinUrl(base, path).toString(),
                 QUrl(url).adjusted(QUrl::NormalizePathSegments).toString());
    }

    // A form-encoded post. The fields must arrive as a percent-encoded body in the order given,
    // and neither the Authorization value nor the secret field may appear in the log.
    void sendsFormFields() {
        m_server->setAnswer({200, R"({"access_token":"t"})"});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        testing::TestMessageLog log;
        const Json answer = corvane::testing::await(core.post<Json>(
            ApiQueryCore(
                QStringLiteral("realms/r/token"),
                {{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")},
                 {QStringLiteral("Authorization"), QStringLiteral("Basic c2VjcmV0")}},
                {{QStringLiteral("grant_type"), QStringLiteral("token exchange")},
                 {QStringLiteral("client_secret"), QStringLiteral("s3cr&t")}}),
            identity));
        QCOMPARE(answer["access_token"].get<std::string>(), std::string("t"));
        const auto &request = m_server->requests().first();
        QCOMPARE(request.path, QByteArray("/realms/r/token"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The space becomes %20 and the '&' in the secret becomes %26, so the secret cannot split
        // into a second field.
        QCOMPARE(request.body, QByteArray("grant_type=token%20exchange&client_secret=s3cr%26t"));
        const QString all = log.messages().join(QLatin1Char('\n'));
        // The expected log line places the query path right after baseUrl, the same text the join
        // produces for this address.
        QVERIFY(all.contains(QStringLiteral("POST %1realms/r/token").arg(m_server->baseUrl())));
        QVERIFY(all.contains(QStringLiteral("-> 200")));
        // Neither the encoded Authorization credential nor any prefix of the client secret may
        // appear in any log message.
        QVERIFY(!all.contains(QStringLiteral("c2VjcmV0")));
        QVERIFY(!all.contains(QStringLiteral("s3cr")));
    }

    // With no Content-Type header given, the fields go out as a JSON object with keys in insertion
    // order ('b' before 'a'), and the request carries application/json.
    void sendsJsonWithoutContentType() {
        m_server->setAnswer({200, R"({"ok":true})"});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        corvane::testing::await(core.post<Json>(ApiQueryCore(QStringLiteral("x"), {},
                                                             {{QStringLiteral("b"), QStringLiteral("1")},
                                                              {QStringLiteral("a"), QStringLiteral("2")}}),
                                                identity));
        QCOMPARE(m_server->requests().first().body, QByteArray(R"({"b":"1","a":"2"})"));
        QCOMPARE(m_server->requests().first().header("Content-Type"), QByteArray("application/json"));
    }

    // A JSON array or plain text is wrapped under a 'results' key. An object is passed through
    // unchanged, even when its Content-Type carries a charset parameter.
    void wrapsAnswersThatAreNotObjects_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("seen");
        QTest::newRow("array") << QByteArray("[1,2]") << QByteArray("application/json")
                               << QStringLiteral(R"({"results":[1,2]})");
        QTest::newRow("text") << QByteArray("hello") << QByteArray("text/plain")
                              << QStringLiteral(R"({"results":"hello"})");
        QTest::newRow("object") << QByteArray(R"({"a":1})") << QByteArray("application/json; charset=utf-8")
                                << QStringLiteral(R"({"a":1})");
    }
    void wrapsAnswersThatAreNotObjects() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, seen);
        m_server->setAnswer({200, body, contentType});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        const Json answer =
            corvane::testing::await(core.post<Json>(ApiQueryCore(QStringLiteral("x")), identity));
        QCOMPARE(json::dumpText(answer), seen);
    }

    // Each status picks the exception class that leads the text. 503, a server error, still ends
    // as UnauthorizedException with the same message pattern as 401.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("raised");
        QTest::newRow("400")
            << 400
            << QStringLiteral("BadRequestException: The request returned an invalid status code of 400.");
        QTest::newRow("401")
            << 401
            << QStringLiteral("UnauthorizedException: The request returned an invalid status code of 401.");
        QTest::newRow("409") << 409
                             << QStringLiteral(
                                    "ConflictException: The request returned an invalid status code of 409.");
        QTest::newRow("503")
            << 503
            << QStringLiteral("UnauthorizedException: The request returned an invalid status code of 503.");
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QString, raised);
        m_server->setAnswer({status, R"({"error":"x"})"});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        const auto failure = failureOf(core.post<Json>(ApiQueryCore(QStringLiteral("x")), identity));
        // textOf yields 'Class: message', so one comparison covers both the exception type and its
        // text.
        QCOMPARE(ErrorHandler::textOf(failure), raised);
    }

    // What the system's proxy does on the way to the identity server is the proxy's, not the server's:
    // no status of a server's, and the employee is told which it was.
    void proxyFailures_data() {
        // proxyAnswer is the raw reply the local server sends while acting as the application
        // proxy. An empty value means nothing listens on the proxy port.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("proxyAnswer");
        QTest::addColumn<bool>("credentials");
        // A 407 with a Proxy-Authenticate challenge; every row that uses it expects
        // credentialsRequired to be true.
        const QByteArray asks = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                "Proxy-Authenticate: Basic realm=\"office\"\r\nContent-Length: 0\r\n\r\n";
        // The .invalid top-level name is reserved and never resolves, so the only way the request
        // gets anywhere is through the proxy.
        QTest::newRow("https, the proxy is not listening")
            << QStringLiteral("https://identity.invalid/") << QByteArray() << false;
        QTest::newRow("https, the proxy asks for credentials")
            << QStringLiteral("https://identity.invalid/") << asks << true;
        QTest::newRow("https, the proxy cannot reach the server")
            << QStringLiteral("https://identity.invalid/")
            << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n") << false;
        QTest::newRow("https, the proxy forbids the server")
            << QStringLiteral("https://identity.invalid/")
            << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n") << false;
        // The same 407 over plain http checks that the mapping does not depend on the request
        // being tunnelled.
        QTest::newRow("http, the proxy asks for credentials")
            << QStringLiteral("http://identity.invalid/") << asks << true;
    }
    void proxyFailures() {
        QFETCH(QString, target);
        QFETCH(QByteArray, proxyAnswer);
        QFETCH(bool, credentials);
        // The answer is written raw, status line and headers included, so the server replies byte
        // for byte as a proxy would.
        m_server->setAnswer({.raw = proxyAnswer});
        // An empty answer selects closedPort() instead of the server's port, which gives the
        // 'proxy is not listening' row. The proxy object lives until the end of the test.
        const ScopedApplicationProxy proxy(proxyAnswer.isEmpty() ? closedPort() : m_server->port());

        ApiProviderCore core{QUrl(target)};
        const std::exception_ptr failure =
            failureOf(core.post<Json>(ApiQueryCore(QStringLiteral("x")), identity));
        // When the proxy gave an answer, it must have received the request. That shows the failure
        // came from the proxy reply and not from name lookup.
        if (!proxyAnswer.isEmpty())
            QVERIFY(!m_server->requests().isEmpty());
        // What the pop-up shows names the proxy; what it was mapped from says which fault.
        try {
            // Only ProxyException is accepted. Any other exception reaches catch(...) and fails
            // the test with that failure's text.
            std::rethrow_exception(failure);
        } catch (const ProxyException &error) {
            QCOMPARE(error.credentialsRequired(), credentials);
            QCOMPARE(error.message(), std::optional(qtTrId(credentials ? "errors.proxyAuthenticationRequired"
                                                                       : "errors.proxyFailed")));
            try {
                // The cause kept inside the ProxyException carries the fault category. A cause
                // that is not a ProxyError matches no handler here and leaves the test function.
                std::rethrow_exception(error.cause());
            } catch (const ProxyError &cause) {
                QCOMPARE(cause.fault(),
                         credentials ? ProxyFault::authenticationRequired : ProxyFault::failed);
            }
        } catch (...) {
            QFAIL(qPrintable(ErrorHandler::textOf(failure)));
        }
    }

    // A port is bound and released at once, so the address points at nothing listening. The
    // refusal must end as UnauthorizedException carrying no message.
    void refusedConnectionIsUnauthorizedWithoutMessage() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
        // Closed before the request is sent, while the port number stays in the URL, so the
        // connection is refused.
        closed.close();
        ApiProviderCore core(url);
        try {
            corvane::testing::await(core.post<Json>(ApiQueryCore(QStringLiteral("x")), identity));
            QFAIL("no failure");
        } catch (const UnauthorizedException &e) {
            QVERIFY(!e.message());
        }
    }

    // A server that takes the request and never answers must not keep the caller waiting for ever.
    void silentServerFailsAfterTheTimeout() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ApiProviderCore core(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
        // 300 ms sets the core's own limit well inside the time the await helper is willing to
        // wait.
        core.setTimeout(std::chrono::milliseconds(300));
        // Without the timeout the wait below gives up first and the test fails.
        const auto failure = failureOf(core.post<Json>(ApiQueryCore(QStringLiteral("x")), identity));
        // The connection was taken into the backlog but never accepted. That shows the core did
        // connect, so the failure comes from the timeout and not from a refusal.
        QVERIFY(silent.hasPendingConnections());
        // Only the class name is shown, so a timeout ends as UnauthorizedException with no
        // message.
        QCOMPARE(ErrorHandler::textOf(failure), QStringLiteral("UnauthorizedException"));
    }

    // Each answer declares more body than it carries: 300 bytes declared against 60 bytes of a
    // token answer or a short error object, or 20 declared against none.
    void cutAnswersAreFailuresWithoutResponse_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closeLater");
        const QByteArray tokens =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 300\r\n\r\n" +
            token_fixture::sessionAnswer().left(60);
        const QByteArray refused =
            "HTTP/1.1 400 X\r\nContent-Type: application/json\r\nContent-Length: 300\r\n\r\n"
            R"({"error":"invalid_grant"})";
        const QByteArray headersOnly =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n";
        // Every answer is tried twice: once with the server closing right after writing, and once
        // with the test waiting until the client has read the partial body before closing.
        for (const bool closeLater : {false, true}) {
            const char *when = closeLater ? "closed after the client read it" : "closed at once";
            QTest::addRow("200, body cut, %s", when) << tokens << closeLater;
            QTest::addRow("400, body cut, %s", when) << refused << closeLater;
            QTest::addRow("200, no body at all, %s", when) << headersOnly << closeLater;
        }
    }
    void cutAnswersAreFailuresWithoutResponse() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, closeLater);
        // .close is the opposite of closeLater: when it is false the connection stays open until
        // closeConnections is called.
        m_server->setAnswer({.raw = answer, .close = !closeLater});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        QCoro::Task<Json> task = core.post<Json>(ApiQueryCore(QStringLiteral("x")), identity);
        if (closeLater) {
            // The wait target is the body bytes actually sent: the total size minus the header
            // block and its 4-byte blank line. For the headers-only row this is 0.
            QVERIFY(waitForPartialAnswer(core, answer.size() - answer.indexOf("\r\n\r\n") - 4));
            m_server->closeConnections();
        }
        const std::exception_ptr failure = failureOf(std::move(task));
        // A null exception_ptr would mean the truncated body was accepted as complete.
        QVERIFY2(failure, "the cut answer was taken for whole");
        // Even under status 400 a cut answer ends as a bare UnauthorizedException, not as the
        // BadRequestException a whole 400 gives.
        QCOMPARE(ErrorHandler::textOf(failure), QStringLiteral("UnauthorizedException"));
    }

    void damagedTokenAnswersLeakNoToken_data() { token_fixture::addDamagedSessionRows(); }
    // The fixture rows are broken token answers. The error text and the log must report the JSON
    // fault without carrying any piece of the token.
    void damagedTokenAnswersLeakNoToken() {
        QFETCH(QByteArray, input);
        m_server->setAnswer({.body = input});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        testing::TestMessageLog log;
        try {
            corvane::testing::await(core.post<Json>(ApiQueryCore(QStringLiteral("token")), identity));
            QFAIL("the damaged answer was read");
        } catch (const UnauthorizedException &e) {
            // This text is what the error pop-up shows.
            QVERIFY(e.message());
            QVERIFY2(e.message()->startsWith(QStringLiteral("Invalid JSON at line ")),
                     qPrintable(*e.message()));
            QCOMPARE(token_fixture::leakedPiece(*e.message()), QString());
        }
        // Exactly one log line carries the parse failure, so it is reported once and not again at
        // each layer it passes through.
        QCOMPARE(log.messages().filter(QStringLiteral("Exception: HttpError: Invalid JSON at line ")).size(),
                 1);
        QCOMPARE(token_fixture::leakedPiece(log.messages()), QString());
    }

    // An app exception thrown by the mapper keeps its own class and text. Any other exception,
    // here from at() on a missing key, becomes UnknownAppException with no message.
    void mapperFailures() {
        m_server->setAnswer({200, R"({"a":1})"});
        ApiProviderCore core(QUrl(m_server->baseUrl()));
        const auto own = failureOf(core.post<int>(ApiQueryCore(QStringLiteral("x")), [](const Json &) -> int {
            throw ConflictException(QStringLiteral("mine"));
        }));
        QCOMPARE(ErrorHandler::textOf(own), QStringLiteral("ConflictException: mine"));
        const auto other =
            failureOf(core.post<int>(ApiQueryCore(QStringLiteral("x")),
                                     [](const Json &data) -> int { return data.at("missing").get<int>(); }));
        QCOMPARE(ErrorHandler::textOf(other), QStringLiteral("UnknownAppException"));
    }
};

// Builds a QCoreApplication rather than a GUI application for the test run.
QTEST_GUILESS_MAIN(TestApiProviderCore)
#include "tst_api_provider_core.moc"
