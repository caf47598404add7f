#pragma once

#include "core/exceptions/corvane_error.h"

#include <QString>
#include <exception>
#include <optional>

namespace corvane {

// The only failures views see. Each carries an optional text for the user.
class AppException : public CorvaneError {
public:
    explicit AppException(std::optional<QString> message = std::nullopt)
        : AppException("AppException", std::move(message)) {}

    // The text for the user, when there is one; text() is the text form "ClassName: message".
    const std::optional<QString> &message() const noexcept { return m_message; }
    const char *className() const noexcept { return m_className; }
    // "ClassName: message", or the class name alone.
    QString toString() const { return text(); }

    // The failure this one was mapped from, when the mapping kept it: what a caller that must tell
    // one refusal from another (an HTTP status, the backend's own error object) reads.
    const std::exception_ptr &cause() const noexcept { return m_cause; }
    void setCause(std::exception_ptr cause) noexcept { m_cause = std::move(cause); }

protected:
    AppException(const char *className, std::optional<QString> message)
        : CorvaneError(message ? QString(QLatin1String(className) + QStringLiteral(": ") + *message)
                               : QString(QLatin1String(className))),
          m_className(className), m_message(std::move(message)) {}

private:
    const char *m_className;
    std::optional<QString> m_message;
    std::exception_ptr m_cause;
};

// Base of the HTTP status errors; never created itself.
class NetworkException : public AppException {
protected:
    using AppException::AppException;
};

#define CORVANE_NETWORK_EXCEPTION(Name)                                                                      \
    class Name : public NetworkException {                                                                   \
    public:                                                                                                  \
        explicit Name(std::optional<QString> message = std::nullopt)                                         \
            : NetworkException(#Name, std::move(message)) {}                                                 \
    };

CORVANE_NETWORK_EXCEPTION(BadRequestException)          // 400
CORVANE_NETWORK_EXCEPTION(UnauthorizedException)        // 401, and every status without a class of its own
CORVANE_NETWORK_EXCEPTION(MethodNotAllowedException)    // 405
CORVANE_NETWORK_EXCEPTION(ConflictException)            // 409
CORVANE_NETWORK_EXCEPTION(InternalServerErrorException) // 500

#undef CORVANE_NETWORK_EXCEPTION

// A socket failure other than a refused connection. Raised as one shared constant instance.
class SocketException : public AppException {
public:
    static const SocketException &instance();
    // Raises the shared instance itself (catching by reference sees that same object).
    [[noreturn]] static void raiseShared();

protected:
    SocketException(const char *className, std::optional<QString> message)
        : AppException(className, std::move(message)) {}

private:
    SocketException() : AppException("SocketException", std::nullopt) {}
    static const std::exception_ptr &sharedPointer();
};

// The backend refused the connection.
class ConnectionRefusedException : public SocketException {
public:
    explicit ConnectionRefusedException(std::optional<QString> message = std::nullopt)
        : SocketException("ConnectionRefusedException", std::move(message)) {}
};

// A backend-reported error other than a missing device session. Raised as one shared constant instance.
class ServerException : public AppException {
public:
    static const ServerException &instance();
    [[noreturn]] static void raiseShared();

protected:
    ServerException(const char *className, std::optional<QString> message)
        : AppException(className, std::move(message)) {}

private:
    ServerException() : AppException("ServerException", std::nullopt) {}
    static const std::exception_ptr &sharedPointer();
};

// The backend reported that the device session was not found.
class InternalServerException : public ServerException {
public:
    explicit InternalServerException(std::optional<QString> message = std::nullopt)
        : ServerException("InternalServerException", std::move(message)) {}
};

// The system's proxy stopped the call before any server answered; the message says what to do.
class ProxyException : public AppException {
public:
    ProxyException(bool credentialsRequired, QString message)
        : AppException("ProxyException", std::move(message)), m_credentialsRequired(credentialsRequired) {}

    bool credentialsRequired() const noexcept { return m_credentialsRequired; }

private:
    bool m_credentialsRequired;
};

class UnknownAppException : public AppException {
public:
    UnknownAppException() : AppException("UnknownAppException", std::nullopt) {}
};

} // namespace corvane
