#pragma once

#include "core/exceptions/corvane_error.h"

namespace corvane {

// A backend answer that is not one of the backend's error objects: its whole body and status code
// (0 when there is no status, as for the streaming connection's unknown endpoint).
class EndpointCallException : public CorvaneError {
public:
    EndpointCallException(QString message, int statusCode)
        // One pass: a "%2" inside the body must stay as it is.
        : CorvaneError(QStringLiteral("EndpointCallException: %1, statusCode = %2")
                           .arg(message, QString::number(statusCode))),
          m_message(std::move(message)), m_statusCode(statusCode) {}

    const QString &message() const noexcept { return m_message; }
    int statusCode() const noexcept { return m_statusCode; }

private:
    QString m_message;
    int m_statusCode;
};

// Implemented by the backend's own error object so that the mapping can read it without depending on
// the protocol modules.
class BackendServerError {
public:
    virtual ~BackendServerError() = default;
    virtual QString serverMessage() const = 0;
    virtual int serverErrorTypeIndex() const = 0;
};

} // namespace corvane
