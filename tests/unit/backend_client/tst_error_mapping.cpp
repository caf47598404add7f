/*
 * Checks how ErrorHandler turns any thrown value into an AppException subclass. Each data row
 * builds its exception_ptr lazily through a Source lambda. mapping() passes that pointer to the
 * local mapped() helper, which calls handleGeneralException and records the class name, message
 * and address of what it throws. Separate tests check three more things: some results are shared
 * instance() objects, an incoming AppException comes back as the very same object, and
 * handleException logs before it raises. A last test covers the text forms produced by textOf.
 */
#include "backend_client/corvane_be_client/protocol.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/exceptions/error_handler.h"
#include "core/network/api_http_error.h"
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
    // Holds the name reported by className(), kept as text so a row can name its expected class
    // without a catch clause for each type.
    QString className;
    std::optional<QString> message;
    // Used only for address comparisons, against an instance() singleton or against an exception
    // still held by an exception_ptr.
    const AppException *object = nullptr;
};

// handleGeneralException is expected always to throw an AppException. Anything else thrown
// propagates out of here and errors the test.
Mapped mapped(std::exception_ptr error) {
    try {
        ErrorHandler::handleGeneralException(std::move(error));
    } catch (const AppException &e) {
        return {QLatin1String(e.className()), e.message(), &e};
    }
    // Reached only if nothing was thrown. The empty className then fails the comparison in
    // mapping().
    return {};
}

// Wraps any value, including non-exceptions such as 42, in an exception_ptr so every row produces
// the same type.
template <typename E>
std::exception_ptr ptr(E error) {
    return std::make_exception_ptr(std::move(error));
}

using Source = std::function<std::exception_ptr()>;
// Shared expectation for rows whose mapped exception carries no message.
const std::optional<QString> none;

} // namespace

// Registers std::optional<QString> with the meta-type system so QTest can store it in a data
// column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestErrorMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a Source with the expected class name and message. Endpoint status codes
    // select a specific class and keep the body. REST errors map the same way by status.
    // Everything that is neither an endpoint, REST, socket nor backend server error ends up as a
    // message-less UnknownAppException.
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
        // Status 404 is expected to map to UnauthorizedException, not to a not-found class.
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
        // A REST error with neither message nor status is expected to become UnauthorizedException
        // with no message.
        QTest::newRow("REST without response")
            << Source([] { return ptr(ApiHttpError(std::nullopt, std::nullopt)); })
            << QStringLiteral("UnauthorizedException") << none;
        // The code 61 and the platform's ECONNREFUSED are both expected to give
        // ConnectionRefusedException, keeping the socket message.
        QTest::newRow("socket 61") << Source([] {
            return ptr(SocketError(QStringLiteral("Connection refused"), 61));
        }) << QStringLiteral("ConnectionRefusedException")
                                   << std::optional<QString>(QStringLiteral("Connection refused"));
        QTest::newRow("socket refused here")
            << Source([] { return ptr(SocketError(QStringLiteral("Connection refused"), ECONNREFUSED)); })
            << QStringLiteral("ConnectionRefusedException")
            << std::optional<QString>(QStringLiteral("Connection refused"));
        // Any other code, or no code at all, yields the generic SocketException with the message
        // dropped.
        QTest::newRow("socket 60") << Source([] { return ptr(SocketError(QStringLiteral("timed out"), 60)); })
                                   << QStringLiteral("SocketException") << none;
        QTest::newRow("socket without number")
            << Source([] { return ptr(SocketError(QStringLiteral("x"), std::nullopt)); })
            << QStringLiteral("SocketException") << none;
        // Among the server exception types shown, deviceSessionNotFound alone becomes
        // InternalServerException with its message. internal gives a message-less ServerException.
        QTest::newRow("backend session not found") << Source([] {
            return ptr(backend::ServerException(
                {QStringLiteral("gone"), backend::ServerExceptionType::deviceSessionNotFound}));
        }) << QStringLiteral("InternalServerException")
                                                   << std::optional<QString>(QStringLiteral("gone"));
        QTest::newRow("backend internal") << Source([] {
            return ptr(
                backend::ServerException({QStringLiteral("m"), backend::ServerExceptionType::internal}));
        }) << QStringLiteral("ServerException")
                                          << none;
        // Auth exceptions, platform channel errors, decode errors, foreign std exceptions and
        // non-exception values all fall through to UnknownAppException.
        QTest::newRow("backend auth error") << Source([] {
            return ptr(backend::authorization::AuthException(
                {QStringLiteral("m"), backend::authorization::AuthExceptionType::tokenNotValid}));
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
        // source() runs inside the test function, so each row's exception is created fresh when
        // the row executes.
        const Mapped result = mapped(source());
        QCOMPARE(result.className, className);
        QCOMPARE(result.message, message);
    }

    // Message-less socket and server results must be the shared instance() objects. userNotFound
    // is checked here alongside the socket case.
    void sharedInstancesAreTheSameObject() {
        QCOMPARE(mapped(ptr(SocketError(QStringLiteral("x"), 60))).object, &SocketException::instance());
        QCOMPARE(mapped(ptr(backend::ServerException(
                            {QStringLiteral("m"), backend::ServerExceptionType::userNotFound})))
                     .object,
                 &ServerException::instance());
        // The shared SocketException carries no message, so reusing it for every socket error
        // loses no text.
        QVERIFY(!SocketException::instance().message());
    }

    void appExceptionPassesUnchanged() {
        // An AppException already in the pointer must pass through unchanged. The address from a
        // plain rethrow is taken as the reference.
        const auto original = ptr(ConflictException(QStringLiteral("mine")));
        const AppException *before = nullptr;
        try {
            std::rethrow_exception(original);
        } catch (const AppException &e) {
            before = &e;
        }
        // This comparison works because original keeps the exception object alive across both
        // rethrows.
        QCOMPARE(mapped(original).object, before);
    }

    // handleException is expected to write exactly one log entry before throwing. The entry is the
    // error text, the given context line, and the error text again. A decode error then surfaces
    // as UnknownAppException.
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
        // Reached only when handleException returns without throwing.
        QFAIL("nothing raised");
    }

    // textOf prints an AppException as its class name plus ": message", or as the bare name when
    // there is no message. A plain CorvaneError gets the prefix "Exception: ". A backend
    // ServerException prints as its JSON, with errorType written as the enum index, 4 for
    // internal.
    void textForms() {
        QCOMPARE(ErrorHandler::textOf(ptr(UnauthorizedException(QStringLiteral("m")))),
                 QStringLiteral("UnauthorizedException: m"));
        QCOMPARE(ErrorHandler::textOf(ptr(UnknownAppException())), QStringLiteral("UnknownAppException"));
        QCOMPARE(ErrorHandler::textOf(ptr(CorvaneError(QStringLiteral("plain")))),
                 QStringLiteral("Exception: plain"));
        QCOMPARE(ErrorHandler::textOf(ptr(backend::ServerException(
                     {QStringLiteral("m"), backend::ServerExceptionType::internal}))),
                 QStringLiteral(R"({"message":"m","errorType":4})"));
    }
};

// Runs the tests with a core application object and no GUI.
QTEST_GUILESS_MAIN(TestErrorMapping)
#include "tst_error_mapping.moc"
