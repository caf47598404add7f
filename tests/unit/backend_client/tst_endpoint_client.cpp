/*
 * Tests the backend RPC client and the provider layered over it, against a local raw HTTP server,
 * a fake key manager and a fake timer source. Each call is expected as a POST to
 * /<module>.<endpoint>. Its JSON body holds the input, the current key under auth and the method
 * name, and the key is fetched anew before every call. Failed answers become
 * EndpointCallException, decoded backend error objects or decoding errors, while refused, cut or
 * timed-out connections and proxy refusals become socket and proxy errors; ServerPodProvider maps
 * these to AppException subclasses. Log checks confirm that each failed call is logged once,
 * summarized, and without token text.
 */
#include "await.h"
#include "backend_client/corvane_be_client/client.h"
#include "core/exceptions/app_exception.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/network/proxy_error.h"
#include "core/network/socket_error.h"
#include "data/server_pod/server_pod_client_provider.h"
#include "data/server_pod/server_pod_provider.h"
#include "fake_timer_source.h"
#include "raw_http_server.h"
#include "test_message_log.h"
#include "token_fixture.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>

using namespace corvane;
using namespace corvane::backend;

namespace {

class FakeKeyManager final : public AuthenticationKeyManager {
public:
    // Returned unchanged by every get; nullopt makes the client send no auth field.
    std::optional<QString> key;
    // Counts get calls, which shows the key is fetched once per call.
    int asked = 0;
    QCoro::Task<std::optional<QString>> get() override {
        ++asked;
        co_return key;
    }
};

// Every device field is fixed apart from the name; their JSON order and the 0 for macos appear in
// the body that loginSendsUtf8InKeyOrder expects.
devices::DeviceInfo macInfo(const QString &name) {
    return devices::DeviceInfo({.serialNumber = QStringLiteral("C02X"),
                                .udid = QStringLiteral("U-1"),
                                .model = QStringLiteral("Mac14,2"),
                                .name = name,
                                .system = devices::OperatingSystem::macos});
}

// The error a task raised, as an exception_ptr (null when it succeeded).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    // Any exception is captured, whatever its type, so callers can inspect it or rethrow it.
    try {
        corvane::testing::await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// What a call raised, for comparing: the class name of a socket failure, else the text form.
QString raisedKind(const std::exception_ptr &failure) {
    if (!failure)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(failure);
    } catch (const SocketError &) {
        return QStringLiteral("SocketError");
    } catch (const SocketException &) {
        return QStringLiteral("SocketException");
    } catch (...) {
        return ErrorHandler::textOf(failure);
    }
}

// Awaits a call whose answer the server breaks off; with `closeLater` the server closes the connection
// only once the client holds the part of the answer it was sent.
template <typename T>
std::exception_ptr failureOfCutCall(QCoro::Task<T> task, const QObject &client, RawHttpServer &server,
                                    qsizetype partLength, bool closeLater) {
    // waitForPartialAnswer waits until the client holds partLength body bytes, and only then are
    // the server's connections closed, so the cut comes after reading began; if those bytes never
    // come, a CorvaneError is returned so the caller's comparison fails with a readable reason.
    if (closeLater) {
        if (!waitForPartialAnswer(client, partLength))
            return std::make_exception_ptr(CorvaneError(QStringLiteral("the part of the answer never came")));
        server.closeConnections();
    }
    // Without closeLater the server's answer is set to close at once, so the task is simply
    // awaited.
    return failureOf(std::move(task));
}

// A valid User answer with hrmId 2, the value the successful calls check.
const QByteArray kUserAnswer =
    R"({"id":1,"hrmId":2,"email":"e","firstNameRu":"a","firstNameEn":"b","lastNameRu":"c","lastNameEn":"d",)"
    R"("createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"})";

// A listener whose queue of connections not yet taken is full: a new connection attempt is never
// answered, as with a host that is down.
class FullListener {
public:
    FullListener() {
        // The limits are set before listen, and the filler connection then takes the only place,
        // so later connection attempts stay pending.
        m_server.setListenBacklogSize(0);
        m_server.setMaxPendingConnections(0);
        m_server.listen(QHostAddress::LocalHost, 0);
        m_filler.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    }
    // True once the filler connected within 5000 ms, which means the queue is now taken.
    bool isFull() { return m_filler.waitForConnected(5000); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QTcpSocket m_filler;
};

} // namespace

class TestEndpointClient : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_server;
    // Shared with every Client and ServerPodClientProvider a test builds, so setting key affects
    // all of them.
    std::shared_ptr<FakeKeyManager> m_keys;
    testing::FakeTimerSource m_timers;
    std::unique_ptr<Client> m_client;

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<RawHttpServer>();
        m_keys = std::make_shared<FakeKeyManager>();
        m_client = std::make_unique<Client>(m_server->baseUrl(), m_keys, m_timers);
    }
    void cleanup() {
        // The client is destroyed before the server it was talking to.
        m_client.reset();
        m_server.reset();
    }

    void hostUrlGetsOneTrailingSlash_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("without slash")
            << QStringLiteral("http://127.0.0.1:8080") << QStringLiteral("http://127.0.0.1:8080/");
        QTest::newRow("with slash") << QStringLiteral("https://api.example.test/rpc/")
                                    << QStringLiteral("https://api.example.test/rpc/");
        QTest::newRow("path without slash") << QStringLiteral("https://api.example.test/rpc")
                                            << QStringLiteral("https://api.example.test/rpc/");
    }
    void hostUrlGetsOneTrailingSlash() {
        QFETCH(QString, url);
        QFETCH(QString, fixed);
        // The URL ends with exactly one trailing slash: one is added when missing and never
        // doubled.
        QCOMPARE(ServerPodClientProvider::fixServerPodHostUrl(url), fixed);
    }

    void unparsableHostUrlFails() {
        QVERIFY_THROWS_EXCEPTION(CorvaneError,
                                 ServerPodClientProvider::fixServerPodHostUrl(QStringLiteral("http://[::1")));
        // An empty host URL is also refused in the provider's constructor.
        QVERIFY_THROWS_EXCEPTION(CorvaneError, ServerPodClientProvider(QStringLiteral(""), m_keys, m_timers));
    }

    void meSendsExactRequest() {
        m_keys->key = QStringLiteral("tok");
        m_server->setAnswer(
            {200,
             R"({"id":1,"hrmId":2,"email":"e","firstNameRu":"a","firstNameEn":"b","lastNameRu":"c","lastNameEn":"d","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"})"});
        const employee::User user = corvane::testing::await(m_client->modules().employee.me.call());
        QCOMPARE(user.hrmId(), 2);
        QCOMPARE(m_server->requests().size(), 1);
        const auto &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/employee.me"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The key goes in as auth, followed by method; this endpoint sends no input field.
        QCOMPARE(request.body, QByteArray(R"({"auth":"tok","method":"call"})"));
        // Content-Length equals the body size in bytes.
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));
        // isInitialized is true once a call has completed.
        QVERIFY(m_client->isInitialized());
    }

    void noKeyMeansNoAuth() {
        m_server->setAnswer({200, "[]"});
        QVERIFY(corvane::testing::await(m_client->modules().device.myDevices.call()).isEmpty());
        // With no key the body has only the method field.
        QCOMPARE(m_server->requests().first().body, QByteArray(R"({"method":"call"})"));
        QCOMPARE(m_server->requests().first().path, QByteArray("/devices.myDevices"));
    }

    void loginSendsUtf8InKeyOrder() {
        m_keys->key = QStringLiteral("old");
        m_server->setAnswer({200, "{\"access\":\"A\",\"refresh\":\"R\"}"});
        const QString name = QString::fromUtf8("\xd0\x90\xd0\xbd\xd0\xb0 Mac \xe2\x9c\x93");
        const authorization::AuthSession session = corvane::testing::await(
            m_client->modules().auth.login.call(authorization::LoginInput({.access = QStringLiteral("ka"),
                                                                           .refresh = QStringLiteral("kr"),
                                                                           .deviceInfo = macInfo(name)})));
        QCOMPARE(session.access(), QStringLiteral("A"));
        const auto &request = m_server->requests().first();
        // Field order is input, auth, method, and inside the input the order of the declared
        // fields; the name is inserted as its UTF-8 bytes.
        const QByteArray expected =
            "{\"input\":{\"access\":\"ka\",\"refresh\":\"kr\",\"deviceInfo\":{"
            "\"serialNumber\":\"C02X\",\"udid\":\"U-1\",\"model\":\"Mac14,2\",\"name\":\"" +
            name.toUtf8() + "\",\"system\":0}},\"auth\":\"old\",\"method\":\"call\"}";
        QCOMPARE(request.body, expected);
        QVERIFY(expected.size() > name.size() + 100); // the name took more bytes than characters
        // Content-Length counts UTF-8 bytes, not characters.
        QCOMPARE(request.header("Content-Length").toLongLong(), qint64(expected.size()));
        QCOMPARE(request.path, QByteArray("/authorization.login"));
    }

    void keyIsAskedBeforeEveryCall() {
        m_server->setAnswer({200, "[]"});
        corvane::testing::await(m_client->modules().device.myDevices.call());
        m_keys->key = QStringLiteral("new");
        corvane::testing::await(m_client->modules().device.myDevices.call());
        // The key manager was asked once per call, so the key set between the calls is used by the
        // second call.
        QCOMPARE(m_keys->asked, 2);
        QCOMPARE(m_server->requests().at(0).body, QByteArray(R"({"method":"call"})"));
        QCOMPARE(m_server->requests().at(1).body, QByteArray(R"({"auth":"new","method":"call"})"));
    }

    void logoutIgnoresTheBody() {
        m_server->setAnswer({200, "not json at all", "text/plain"});
        // logout ignores the answer body, so text that is not JSON still succeeds.
        QVERIFY(!failureOf(m_client->modules().auth.logout.call()));
        QCOMPARE(m_server->requests().first().path, QByteArray("/authorization.logout"));
    }

    void failedAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // what was raised, by text form
        // An error object whose data decodes is raised as that decoded error, and its text is the
        // data alone.
        QTest::newRow("backend error object")
            << 500 << QByteArray(R"({"className":"ServerException","data":{"message":"m","errorType":4}})")
            << QStringLiteral(R"({"message":"m","errorType":4})");
        QTest::newRow("backend auth error object")
            << 401
            << QByteArray(
                   R"({"className":"authorization.AuthException","data":{"message":"x","errorType":0}})")
            << QStringLiteral(R"({"message":"x","errorType":0})");
        QTest::newRow("plain text page")
            << 401 << QByteArray("Unauthorized")
            << QStringLiteral("EndpointCallException: Unauthorized, statusCode = 401");
        // A className that names no error type is not an error object, so the whole body becomes
        // the EndpointCallException message.
        QTest::newRow("envelope of a non-error")
            << 400 << QByteArray(R"({"className":"int","data":1})")
            << QStringLiteral(R"(EndpointCallException: {"className":"int","data":1}, statusCode = 400)");
        // A 200 whose body does not match the User shape fails in decoding, not as an endpoint
        // error.
        QTest::newRow("200 that does not decode")
            << 200 << QByteArray(R"({"id":"x"})")
            << QStringLiteral("Exception: No deserialization found for type User");
        QTest::newRow("malformed UTF-8")
            << 200 << QByteArray("\xff\xfe")
            << QStringLiteral("Exception: FormatException: the answer is not valid UTF-8");
        // A 302 is not followed, and its empty body gives an empty message.
        QTest::newRow("redirect is not followed")
            << 302 << QByteArray() << QStringLiteral("EndpointCallException: , statusCode = 302");
        // Here the data does not decode, so the error object falls back to an
        // EndpointCallException carrying the whole body.
        QTest::newRow("backend error object whose data does not decode")
            << 500 << QByteArray(R"({"className":"ServerException","data":{"message":"m","errorType":9}})")
            << QStringLiteral(
                   R"(EndpointCallException: {"className":"ServerException","data":{"message":"m","errorType":9}}, statusCode = 500)");
        QTest::newRow("backend error object without data")
            << 500 << QByteArray(R"({"className":"ServerException"})")
            << QStringLiteral(R"(EndpointCallException: {"className":"ServerException"}, statusCode = 500)");
        // Percent sequences in the body come through unchanged in the text.
        QTest::newRow("percent signs in the body")
            << 404 << QByteArray("/a%2Fb%1")
            << QStringLiteral("EndpointCallException: /a%2Fb%1, statusCode = 404");
    }
    void failedAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_server->setAnswer({status, body, "application/json"});
        testing::TestMessageLog log;
        const std::exception_ptr failure = failureOf(m_client->modules().employee.me.call());
        QVERIFY(failure);
        QCOMPARE(ErrorHandler::textOf(failure), expected);
        // The log holds the marker line for the failed call, and the line right after it is the
        // failure's text.
        QVERIFY(log.messages().contains(QStringLiteral("Failed call: employee.me.call")));
        const qsizetype at = log.messages().indexOf(QStringLiteral("Failed call: employee.me.call"));
        QCOMPARE(log.messages().value(at + 1), expected);
    }

    void nonEnvelopeCarriesBodyAndStatus() {
        m_server->setAnswer({401, "Denied", "text/plain"});
        try {
            corvane::testing::await(m_client->modules().employee.me.call());
            QFAIL("no failure");
        } catch (const EndpointCallException &e) {
            QCOMPARE(e.message(), QStringLiteral("Denied"));
            // message is the raw body and statusCode is the HTTP status.
            QCOMPARE(e.statusCode(), 401);
        }
    }

    void refusedConnection() {
        // Listening on port 0 and then closing yields a local port with nothing listening, so the
        // connect is refused with ECONNREFUSED.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        Client client(QStringLiteral("http://127.0.0.1:%1/").arg(port), m_keys, m_timers);
        try {
            corvane::testing::await(client.modules().employee.me.call());
            QFAIL("no failure");
        } catch (const SocketError &e) {
            QCOMPARE(e.osErrorCode(), std::optional<int>(ECONNREFUSED));
        }
    }

    void connectionTimeOut() {
        QCoro::Task<employee::User> task = m_client->modules().employee.me.call();
        // The connection limit is 20 s of fake time: at 19.999 s the task is still pending, and at
        // 20 s it fails with a SocketError that carries no OS error code.
        m_timers.advance(std::chrono::milliseconds(19999));
        QVERIFY(!task.isReady());
        m_timers.advance(std::chrono::milliseconds(1));
        try {
            corvane::testing::await(std::move(task));
            QFAIL("no failure");
        } catch (const SocketError &e) {
            QCOMPARE(e.socketMessage(), QStringLiteral("Connection timed out"));
            QVERIFY(!e.osErrorCode());
        }
    }

    void connectionLimitFiresWhileTheServerTakesNothing() {
        FullListener listener;
        QVERIFY(listener.isFull());
        Client client(listener.baseUrl(), m_keys, m_timers);
        QCoro::Task<employee::User> task = client.modules().employee.me.call();
        // The pending network reply is a child of the client, so the test can watch it start
        // connecting.
        const auto *reply = client.findChild<QNetworkReply *>();
        QVERIFY(reply);
        QSignalSpy connecting(reply, &QNetworkReply::socketStartedConnecting);
        // Waiting for socketStartedConnecting before advancing means the limit is measured against
        // a connect attempt already under way.
        QTRY_COMPARE(connecting.count(), 1);
        // kConnectionTimeout minus 1 ms leaves the task pending; the last millisecond raises
        // SocketError with the timed-out text.
        m_timers.advance(EndpointClient::kConnectionTimeout - std::chrono::milliseconds(1));
        QVERIFY(!task.isReady());
        m_timers.advance(std::chrono::milliseconds(1));
        const std::exception_ptr failure = failureOf(std::move(task));
        QCOMPARE(raisedKind(failure), QStringLiteral("SocketError"));
        try {
            std::rethrow_exception(failure);
        } catch (const SocketError &e) {
            QCOMPARE(e.socketMessage(), QStringLiteral("Connection timed out"));
        }
    }

    void noLimitOnceTheRequestArrived() {
        // The server keeps the request without answering until answerHeld is called.
        m_server->setHolding(true);
        m_server->setAnswer({.body = kUserAnswer});
        QCoro::Task<employee::User> task = m_client->modules().employee.me.call();
        QTRY_COMPARE(m_server->requests().size(), 1);
        // Three times the limit passes with no failure and no timer left, so the connection limit
        // is dropped once the request has reached the server.
        m_timers.advance(EndpointClient::kConnectionTimeout * 3);
        QCOMPARE(m_timers.activeTimers(), 0);
        m_server->answerHeld();
        QCOMPARE(corvane::testing::await(std::move(task)).hrmId(), 2);
    }

    void cutAnswersAreSocketErrors_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("closeLater");
        // Every row announces more body than it sends: 300 bytes against 40 bytes or a shorter
        // error object, or 20 bytes with no body at all.
        const QByteArray session =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 300\r\n\r\n" +
            token_fixture::sessionAnswer().left(40);
        const QByteArray error =
            "HTTP/1.1 500 X\r\nContent-Type: application/json\r\nContent-Length: 300\r\n\r\n"
            R"({"className":"ServerException","data":{"message":"m","errorType":4}})";
        const QByteArray headersOnly = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n";
        // Each answer is tried twice: once with the server closing right after sending, and once
        // closing only after the client read the part it got.
        for (const bool closeLater : {false, true}) {
            const char *when = closeLater ? "closed after the client read it" : "closed at once";
            QTest::addRow("200, body cut, %s", when) << session << closeLater;
            QTest::addRow("500, error object shorter than announced, %s", when) << error << closeLater;
            QTest::addRow("200, no body at all, %s", when) << headersOnly << closeLater;
        }
    }
    void cutAnswersAreSocketErrors() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, closeLater);
        m_server->setAnswer({.raw = answer, .close = !closeLater});
        // Body bytes actually sent are everything after the blank line; for headersOnly the blank
        // line is its last four bytes, so part is 0.
        const qsizetype part = answer.size() - answer.indexOf("\r\n\r\n") - 4;
        QCOMPARE(raisedKind(failureOfCutCall(m_client->modules().employee.me.call(), *m_client, *m_server,
                                             part, closeLater)),
                 QStringLiteral("SocketError"));
        // Even logout, which ignores bodies, fails on the cut answer.
        QCOMPARE(raisedKind(failureOfCutCall(m_client->modules().auth.logout.call(), *m_client, *m_server,
                                             part, closeLater)),
                 QStringLiteral("SocketError"));
        // What the user sees of it: no successful logout, the shared socket failure.
        const auto clientProvider =
            std::make_shared<ServerPodClientProvider>(m_server->baseUrl(), m_keys, m_timers);
        ServerPodProvider provider(clientProvider);
        // Through the provider the same cut is raised as SocketException; the provider's own
        // client is the object waited on.
        QCOMPARE(raisedKind(failureOfCutCall(provider.logout(), clientProvider->client(), *m_server, part,
                                             closeLater)),
                 QStringLiteral("SocketException"));
    }

    // The rows come from token_fixture: damaged session bodies that no longer parse.
    void damagedSessionAnswersLeakNoToken_data() { token_fixture::addDamagedSessionRows(); }
    void damagedSessionAnswersLeakNoToken() {
        QFETCH(QByteArray, input);
        m_server->setAnswer({.body = input});
        testing::TestMessageLog log;
        const std::exception_ptr failure =
            failureOf(m_client->modules().auth.refreshToken.call(authorization::RefreshTokenInput(
                {.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        QVERIFY(failure);
        // The parse error names its line but must hold no piece of either token.
        QVERIFY(ErrorHandler::textOf(failure).startsWith(QStringLiteral("Exception: Invalid JSON at line ")));
        QCOMPARE(token_fixture::leakedPiece(ErrorHandler::textOf(failure)), QString());

        ServerPodProvider provider(
            std::make_shared<ServerPodClientProvider>(m_server->baseUrl(), m_keys, m_timers));
        // The provider turns the same parse failure in login into UnknownAppException.
        QVERIFY_THROWS_EXCEPTION(UnknownAppException,
                                 corvane::testing::await(provider.login(authorization::LoginInput(
                                     {.access = QStringLiteral("a"),
                                      .refresh = QStringLiteral("r"),
                                      .deviceInfo = macInfo(QStringLiteral("Mac"))}))));
        // Each failed call is logged once, and no log line holds token text.
        QCOMPARE(log.messages().count(QStringLiteral("Failed call: authorization.refreshToken.call")), 1);
        QCOMPARE(log.messages().count(QStringLiteral("Failed call: authorization.login.call")), 1);
        QCOMPARE(token_fixture::leakedPiece(log.messages()), QString());
    }

    void errorBodiesAreSummarizedInTheLog_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("raised"); // the mapped exception's class; its message is the whole body
        using token_fixture::kAccess;
        using token_fixture::kRefresh;
        QTest::newRow("JSON that is no error object")
            << 401
            << QByteArray(R"({"error":"expired","access":"@A@","refresh":"@R@"})")
                   .replace("@A@", kAccess)
                   .replace("@R@", kRefresh)
            << QStringLiteral("UnauthorizedException");
        // 300 copies of a 13-character sentence make 3900 characters before the token.
        QTest::newRow("long page with a token deep inside")
            << 502
            << "<html>\n<body>\n" + QByteArray("Bad gateway. ").repeated(300) + "token=" + kAccess +
                   "\n</body>\n</html>\n"
            << QStringLiteral("UnauthorizedException");
        // Data whose errorType is a string does not decode, so the raw body is carried into the
        // raised exception.
        QTest::newRow("error object whose data does not decode")
            << 500
            << QByteArray(R"({"className":"ServerException","data":{"message":"@R@","errorType":"x"}})")
                   .replace("@R@", kRefresh)
            << QStringLiteral("InternalServerErrorException");
    }
    void errorBodiesAreSummarizedInTheLog() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, raised);
        m_server->setAnswer({.status = status, .body = body});
        ServerPodProvider provider(
            std::make_shared<ServerPodClientProvider>(m_server->baseUrl(), m_keys, m_timers));
        testing::TestMessageLog log;
        try {
            corvane::testing::await(provider.refreshToken(authorization::RefreshTokenInput(
                {.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
            QFAIL("no failure");
        } catch (const AppException &e) {
            QCOMPARE(QLatin1String(e.className()), raised);
            // The raised exception's message is the whole body, tokens included; only the log is
            // summarized.
            QCOMPARE(e.message(), std::optional<QString>(QString::fromUtf8(body)));
        }

        const QStringList lines = log.messages();
        QCOMPARE(token_fixture::leakedPiece(lines), QString());
        const qsizetype failed =
            lines.indexOf(QStringLiteral("Failed call: authorization.refreshToken.call"));
        QVERIFY(failed >= 0);
        const QString text = lines.value(failed + 1);
        QVERIFY2(text.startsWith(QStringLiteral("EndpointCallException: ")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(", statusCode = %1").arg(status)), qPrintable(text));
        // The logged text stays under 300 characters even for the 3900-character page, while
        // keeping its prefix and its status suffix.
        QVERIFY2(text.size() < 300, qPrintable(text));
        // The handler's entry: "Exception: ", the text, the place, " ", a line break and the text again.
        const QStringList handled = lines.filter(QStringLiteral("Exception: EndpointCallException: "));
        QCOMPARE(handled.size(), 1);
        const QStringList parts = handled.first().split(QLatin1Char('\n'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], QStringLiteral("Exception: ") + text);
        QVERIFY(parts[1].endsWith(QLatin1Char(' ')));
        QCOMPARE(parts[2], text);
    }

    void providerMapsFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("raised");
        // The provider maps errorType 3 to InternalServerException with the backend's message, and
        // errorType 4 to ServerException.
        QTest::newRow("session not found")
            << 500 << QByteArray(R"({"className":"ServerException","data":{"message":"gone","errorType":3}})")
            << QStringLiteral("InternalServerException: gone");
        QTest::newRow("internal")
            << 500 << QByteArray(R"({"className":"ServerException","data":{"message":"m","errorType":4}})")
            << QStringLiteral("ServerException");
        // A plain 404 page maps to UnauthorizedException carrying the body.
        QTest::newRow("plain 404") << 404 << QByteArray("nope")
                                   << QStringLiteral("UnauthorizedException: nope");
        // An undecodable 200 maps to UnknownAppException.
        QTest::newRow("bad answer") << 200 << QByteArray("{") << QStringLiteral("UnknownAppException");
    }
    void providerMapsFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, raised);
        m_server->setAnswer({status, body, "application/json"});
        auto clientProvider =
            std::make_shared<ServerPodClientProvider>(m_server->baseUrl(), m_keys, m_timers);
        ServerPodProvider provider(clientProvider);
        try {
            corvane::testing::await(provider.me());
            QFAIL("no failure");
        } catch (const AppException &e) {
            QCOMPARE(e.toString(), raised);
        }
    }

    void providerSucceeds() {
        m_server->setAnswer({200, R"({"access":"A","refresh":"R"})"});
        ServerPodProvider provider(
            std::make_shared<ServerPodClientProvider>(m_server->baseUrl(), m_keys, m_timers));
        const auto session = corvane::testing::await(provider.refreshToken(authorization::RefreshTokenInput(
            {.access = QStringLiteral("a"), .refresh = QStringLiteral("r")})));
        QCOMPARE(session.refresh(), QStringLiteral("R"));
        QCOMPARE(m_server->requests().first().path, QByteArray("/authorization.refreshToken"));
        // The fresh fake key manager holds no key, so the body has only input and method.
        QCOMPARE(m_server->requests().first().body,
                 QByteArray(R"({"input":{"access":"a","refresh":"r"},"method":"call"})"));
    }

    void providerRefusedConnection() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        ServerPodProvider provider(std::make_shared<ServerPodClientProvider>(url, m_keys, m_timers));
        try {
            corvane::testing::await(provider.logout());
            QFAIL("no failure");
        } catch (const ConnectionRefusedException &e) {
            // The provider maps a refused connection to ConnectionRefusedException with the text
            // Connection refused.
            QCOMPARE(e.message(), std::optional<QString>(QStringLiteral("Connection refused")));
        }
    }

    // The backend's calls go through the system's proxy too; its refusals are its own, never the
    // backend's (a 407 is no 401 that would renew the session).
    void proxyFailures_data() {
        QTest::addColumn<QByteArray>("proxyAnswer");
        QTest::addColumn<ProxyFault>("fault");
        // An empty answer means no proxy is running, so the proxy is pointed at a closed port
        // instead.
        QTest::newRow("not listening") << QByteArray() << ProxyFault::failed;
        QTest::newRow("asks for credentials")
            << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Basic realm=\"office\"\r\nContent-Length: 0\r\n\r\n")
            << ProxyFault::authenticationRequired;
        QTest::newRow("bad gateway") << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                                     << ProxyFault::failed;
    }
    void proxyFailures() {
        QFETCH(QByteArray, proxyAnswer);
        QFETCH(ProxyFault, fault);
        m_server->setAnswer({.raw = proxyAnswer});
        // The local server plays the proxy and sends proxyAnswer, so the backend host is never
        // reached.
        const ScopedApplicationProxy proxy(proxyAnswer.isEmpty() ? closedPort() : m_server->port());
        Client client(QStringLiteral("https://backend.invalid/"), m_keys, m_timers);
        try {
            corvane::testing::await(client.modules().employee.me.call());
            QFAIL("no failure");
        } catch (const ProxyError &e) {
            // Every proxy answer surfaces as ProxyError with its fault, never as an endpoint
            // failure.
            QCOMPARE(e.fault(), fault);
        } catch (const std::exception &e) {
            // Any other exception fails the test with its text.
            QFAIL(e.what());
        }
    }

    void endpointNamesResolve() {
        // The client registers five modules.
        QCOMPARE(m_client->moduleLookup().keys().size(), 5);
        QVERIFY(m_client->moduleLookup()
                    .value(QStringLiteral("device"))
                    ->endpointRefLookup()
                    .contains(QStringLiteral("devices.deviceStatus")));
        QVERIFY(m_client->moduleLookup()
                    .value(QStringLiteral("loca"))
                    ->endpointRefLookup()
                    .contains(QStringLiteral("location.uniqueLocation")));
        QVERIFY(m_client->moduleLookup()
                    .value(QStringLiteral("employee"))
                    ->endpointRefLookup()
                    .contains(QStringLiteral("employee.createEmployeeTesting")));
        // The company module has an empty endpoint lookup.
        QVERIFY(m_client->moduleLookup().value(QStringLiteral("company"))->endpointRefLookup().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEndpointClient)
#include "tst_endpoint_client.moc"
