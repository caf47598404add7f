/*
 * Checks how ErrorHandler turns any thrown value into an AppException subclass, and how it renders
 * errors as text for logs. Each case wraps an exception in a std::exception_ptr and hands it to
 * the handler. It then catches the AppException raised and compares the class name and message,
 * plus the object's address where shared or passed-through objects matter. Log output is checked
 * through a test message log and through summaryForLog, which hides long token-like runs, folds
 * control characters and cuts long text. It is also checked through textOf and logTextOf, which
 * give the raw and the summarized text forms.
 */
#include "backend_client/corvane_be_client/protocol.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/network/api_http_error.h"
#include "core/network/error_handler.h"
#include "core/network/socket_error.h"
#include "core/platform/method_channel.h"
#include "test_message_log.h"

#include <QTest>
#include <cerrno>
#include <functional>

using namespace corvane;

namespace {

// What the mapping raised: its class name and message.
struct Mapped {
    QString className;
    std::optional<QString> message;
    // Address of the caught object, kept only to compare identity with a shared instance or with
    // the thrown original; it is never read through.
    const AppException *object = nullptr;
};

// Rethrows through handleGeneralException and captures what it raises. If nothing is raised the
// result stays empty, so any row that expects a class name fails.
Mapped mapped(std::exception_ptr error) {
    try {
        ErrorHandler::handleGeneralException(std::move(error));
    } catch (const AppException &e) {
        return {QLatin1String(e.className()), e.message(), &e};
    }
    return {};
}

// Wraps any value, not only exceptions, in an exception_ptr; the last mapping row relies on this
// by throwing a plain int.
template <typename E>
std::exception_ptr ptr(E error) {
    return std::make_exception_ptr(std::move(error));
}

using Source = std::function<std::exception_ptr()>;
// Expected message for rows whose mapped exception carries no text.
const std::optional<QString> none;

} // namespace

// Registers std::optional<QString> with Qt's meta-type system so it can serve as a test column
// type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestErrorMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row stores a factory rather than an exception_ptr, so the exception is built afresh
    // when the row runs. For endpoint failures, the response body becomes the message of the
    // mapped exception.
    void mapping_data() {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("className");
        QTest::addColumn<std::optional<QString>>("message");
        auto body = std::optional<QString>(QStringLiteral("body"));
        QTest::newRow("endpoint 400")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("body"), 400)); })
            << QStringLiteral("BadRequestException") << body;
        QTest::newRow("endpoint 401")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("body"), 401)); })
            << QStringLiteral("UnauthorizedException") << body;
        // A 404 maps to UnauthorizedException, as a 401 does, and keeps the body.
        QTest::newRow("endpoint 404 is unauthorized")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("body"), 404)); })
            << QStringLiteral("UnauthorizedException") << body;
        QTest::newRow("endpoint 405")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("body"), 405)); })
            << QStringLiteral("MethodNotAllowedException") << body;
        QTest::newRow("endpoint 409")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("body"), 409)); })
            << QStringLiteral("ConflictException") << body;
        QTest::newRow("endpoint 500")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("body"), 500)); })
            << QStringLiteral("InternalServerErrorException") << body;
        QTest::newRow("REST status 400")
            << Source([] {
                   return ptr(ApiHttpError(
                       QStringLiteral("The request returned an invalid status code of 400."), 400));
               })
            << QStringLiteral("BadRequestException")
            << std::optional<QString>(QStringLiteral("The request returned an invalid status code of 400."));
        // With neither message nor status code, the REST error is still treated as unauthorized
        // and carries no message.
        QTest::newRow("REST without response")
            << Source([] { return ptr(ApiHttpError(std::nullopt, std::nullopt)); })
            << QStringLiteral("UnauthorizedException") << none;
        // Both the literal 61 and this platform's ECONNREFUSED map to a refused connection, which
        // keeps the socket's message.
        QTest::newRow("socket 61") << Source([] {
            return ptr(SocketError(QStringLiteral("Connection refused"), 61));
        }) << QStringLiteral("ConnectionRefusedException")
                                   << std::optional<QString>(QStringLiteral("Connection refused"));
        QTest::newRow("socket refused here")
            << Source([] { return ptr(SocketError(QStringLiteral("Connection refused"), ECONNREFUSED)); })
            << QStringLiteral("ConnectionRefusedException")
            << std::optional<QString>(QStringLiteral("Connection refused"));
        // Any other socket number, or none at all, maps to a bare SocketException without a
        // message.
        QTest::newRow("socket 60") << Source([] { return ptr(SocketError(QStringLiteral("timed out"), 60)); })
                                   << QStringLiteral("SocketException") << none;
        QTest::newRow("socket without number")
            << Source([] { return ptr(SocketError(QStringLiteral("x"), std::nullopt)); })
            << QStringLiteral("SocketException") << none;
        // Only the session-not-found backend error keeps its message, as InternalServerException;
        // the internal type maps to a message-less ServerException.
        QTest::newRow("backend session not found") << Source([] {
            return ptr(
                backend::ServerException({.message = QStringLiteral("gone"),
                                          .errorType = backend::ServerExceptionType::deviceSessionNotFound}));
        }) << QStringLiteral("InternalServerException")
                                                   << std::optional<QString>(QStringLiteral("gone"));
        QTest::newRow("backend internal") << Source([] {
            return ptr(backend::ServerException(
                {.message = QStringLiteral("m"), .errorType = backend::ServerExceptionType::internal}));
        }) << QStringLiteral("ServerException")
                                          << none;
        // Auth errors, platform channel errors, decode errors, foreign std exceptions and
        // non-exception values all fall through to UnknownAppException without a message.
        QTest::newRow("backend auth error") << Source([] {
            return ptr(backend::authorization::AuthException(
                {.message = QStringLiteral("m"),
                 .errorType = backend::authorization::AuthExceptionType::tokenNotValid}));
        }) << QStringLiteral("UnknownAppException")
                                            << none;
        QTest::newRow("platform channel")
            << Source([] { return ptr(PlatformException(QStringLiteral("c"), QStringLiteral("m"), {})); })
            << QStringLiteral("UnknownAppException") << none;
        QTest::newRow("decoding error") << Source([] { return ptr(JsonDecodeError(QStringLiteral("bad"))); })
                                        << QStringLiteral("UnknownAppException") << none;
        QTest::newRow("foreign error") << Source([] { return ptr(std::runtime_error("x")); })
                                       << QStringLiteral("UnknownAppException") << none;
        QTest::newRow("not even an exception")
            << Source([] { return ptr(42); }) << QStringLiteral("UnknownAppException") << none;
    }
    void mapping() {
        QFETCH(Source, source);
        QFETCH(QString, className);
        QFETCH(std::optional<QString>, message);
        const Mapped result = mapped(source());
        QCOMPARE(result.className, className);
        QCOMPARE(result.message, message);
    }

    // Message-less mappings reuse one shared object. A socket error and a userNotFound backend
    // error each yield the very object that instance() returns, and that object has no message.
    void sharedInstancesAreTheSameObject() {
        QCOMPARE(mapped(ptr(SocketError(QStringLiteral("x"), 60))).object, &SocketException::instance());
        QCOMPARE(
            mapped(ptr(backend::ServerException({.message = QStringLiteral("m"),
                                                 .errorType = backend::ServerExceptionType::userNotFound})))
                .object,
            &ServerException::instance());
        QVERIFY(!SocketException::instance().message());
    }

    // The exception_ptr keeps the ConflictException alive across both rethrows. Equal addresses
    // therefore show that the handler rethrew the existing AppException instead of building a new
    // one.
    void appExceptionPassesUnchanged() {
        const auto original = ptr(ConflictException(QStringLiteral("mine")));
        const AppException *before = nullptr;
        try {
            std::rethrow_exception(original);
        } catch (const AppException &e) {
            before = &e;
        }
        QCOMPARE(mapped(original).object, before);
    }

    // The logged line is "Exception: " plus the text form, then the stack text with a trailing
    // space, then the text form again. A JsonDecodeError's text form is "Exception: bad", hence
    // the doubled prefix.
    void handleExceptionLogsThenRaises() {
        testing::TestMessageLog log;
        try {
            ErrorHandler::handleException(ptr(JsonDecodeError(QStringLiteral("bad"))),
                                          QStringLiteral("at me"));
        } catch (const UnknownAppException &) {
            QCOMPARE(log.messages(),
                     QStringList{QStringLiteral("Exception: Exception: bad\nat me \nException: bad")});
            return;
        }
        // Reached only if no UnknownAppException was raised.
        QFAIL("nothing raised");
    }

    void logSummaries_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summary");
        const auto S = [](const char *text) {
            return QString::fromUtf8(text);
        };
        QTest::newRow("short text as it is") << S("Unauthorized") << S("Unauthorized");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("token in JSON") << S(R"({"access":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhIn0.c2ln","n":1})")
                                       << S(R"({"access":"[hidden]","n":1})");
        // Runs of sixteen or more token-like characters are hidden while a run of fifteen is kept,
        // so the first word survives and the second becomes [hidden].
        QTest::newRow("fifteen characters shown, sixteen hidden")
            << S("abcdefghijklmno abcdefghijklmnop") << S("abcdefghijklmno [hidden]");
        // Backslashes and slashes count as token characters, so the escaped path-like value is
        // hidden as one run.
        QTest::newRow("escaped slashes do not split a token")
            << S(R"("k":"abc\/defgh\/ijk\/lmnop")") << S(R"("k":"[hidden]")");
        // Each run of line breaks, spaces and control characters becomes one space. Here \r\n plus
        // two spaces gives one space, the tab and the escape byte give one each, and the final
        // newline leaves a trailing space.
        QTest::newRow("line breaks and control characters fold")
            << S("<p>\r\n  Bad\tgateway\x1b[0m</p>\n") << S("<p> Bad gateway [0m</p> ");
        QTest::newRow("letters outside ASCII are no token")
            << S("Сессия недействительна: перезайдите") << S("Сессия недействительна: перезайдите");
        // An input of 500 characters is cut to its first 200, followed by the total length.
        QTest::newRow("long text cut with its length")
            << S("word ").repeated(100) << S("word ").repeated(40) + S("... (500 characters in all)");
        // The input is 14 letters, a space and 100 characters that are each stored as a UTF-16
        // pair: 215 units in all. A cut at 200 units would split a pair after 185 units of emoji,
        // so it backs off to 184, which keeps 92 whole pairs.
        QTest::newRow("cut keeps a character pair whole")
            << S("a").repeated(14) + S(" ") + S("\xF0\x9F\x94\x92").repeated(100)
            << S("a").repeated(14) + S(" ") + S("\xF0\x9F\x94\x92").repeated(92) +
                   S("... (215 characters in all)");
    }
    void logSummaries() {
        QFETCH(QString, text);
        QFETCH(QString, summary);
        QCOMPARE(ErrorHandler::summaryForLog(text), summary);
    }

    // The raised exception keeps the full body as its message, while both copies of the text in
    // the log show the refresh token hidden.
    void handleExceptionLogsBodiesSummarized() {
        const QString body = QStringLiteral(R"({"refresh":"def50200a1b2c3d4e5f60718293a4b5c"})");
        testing::TestMessageLog log;
        try {
            ErrorHandler::handleException(ptr(EndpointCallException(body, 401)), QStringLiteral("at me"));
        } catch (const UnauthorizedException &e) {
            QCOMPARE(e.message(), std::optional<QString>(body));
            const QString text =
                QStringLiteral(R"(EndpointCallException: {"refresh":"[hidden]"}, statusCode = 401)");
            QCOMPARE(log.messages(),
                     QStringList{QStringLiteral("Exception: ") + text + QStringLiteral("\nat me \n") + text});
            return;
        }
        QFAIL("nothing raised");
    }

    // logTextOf applies the same summary to the text form, whether that text comes from an
    // AppException message, a backend message or a plain failure.
    void logTextsSummarizeOutsideText_data() {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("logged");
        const QString token = QStringLiteral("def50200a1b2c3d4e5f60718293a4b5c");
        QTest::newRow("message of an AppException")
            << Source([token] { return ptr(UnauthorizedException(QStringLiteral("bad ") + token)); })
            << QStringLiteral("UnauthorizedException: bad [hidden]");
        // With no message, the log text is the bare class name.
        QTest::newRow("AppException without message")
            << Source([] { return ptr(UnknownAppException()); }) << QStringLiteral("UnknownAppException");
        QTest::newRow("backend message") << Source([token] {
            return ptr(backend::ServerException(
                {.message = token, .errorType = backend::ServerExceptionType::internal}));
        }) << QStringLiteral(R"({"message":"[hidden]","errorType":4})");
        QTest::newRow("plain failure")
            << Source([token] { return ptr(CorvaneError(token)); }) << QStringLiteral("Exception: [hidden]");
        // Placeholder-like %2 and %1 come through in their written order, showing the text is not
        // passed through argument substitution.
        QTest::newRow("percent signs stay")
            << Source([] { return ptr(EndpointCallException(QStringLiteral("%2 %1"), 404)); })
            << QStringLiteral("EndpointCallException: %2 %1, statusCode = 404");
    }
    void logTextsSummarizeOutsideText() {
        QFETCH(Source, source);
        QFETCH(QString, logged);
        QCOMPARE(ErrorHandler::logTextOf(source()), logged);
    }

    // textOf gives the unsummarized forms: class name with message, or the bare class name when
    // there is none. A plain CorvaneError gets "Exception: " and the backend error gives JSON with
    // its error type as a number.
    void textForms() {
        QCOMPARE(ErrorHandler::textOf(ptr(UnauthorizedException(QStringLiteral("m")))),
                 QStringLiteral("UnauthorizedException: m"));
        QCOMPARE(ErrorHandler::textOf(ptr(UnknownAppException())), QStringLiteral("UnknownAppException"));
        QCOMPARE(ErrorHandler::textOf(ptr(CorvaneError(QStringLiteral("plain")))),
                 QStringLiteral("Exception: plain"));
        // A host's error reply is not a plain failure: it keeps its own text form.
        QCOMPARE(ErrorHandler::textOf(
                     ptr(PlatformException(QStringLiteral("UNAVAILABLE"), QStringLiteral("gone"), {}))),
                 QStringLiteral("PlatformException(UNAVAILABLE, gone)"));
        QCOMPARE(ErrorHandler::textOf(ptr(backend::ServerException(
                     {.message = QStringLiteral("m"), .errorType = backend::ServerExceptionType::internal}))),
                 QStringLiteral(R"({"message":"m","errorType":4})"));
    }
};

QTEST_GUILESS_MAIN(TestErrorMapping)
#include "tst_error_mapping.moc"
