#pragma once

#include "core/exceptions/corvane_error.h"

#include <optional>

namespace corvane {

// A failed request of the REST core: a status outside 200..299 (with the status), or no response at
// all (no status, no message).
class ApiHttpError : public CorvaneError {
public:
    ApiHttpError(std::optional<QString> message, std::optional<int> statusCode)
        : CorvaneError(QStringLiteral("HttpError: %1").arg(message.value_or(QStringLiteral("no response")))),
          m_message(std::move(message)), m_statusCode(statusCode) {}

    const std::optional<QString> &responseMessage() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }

private:
    std::optional<QString> m_message;
    std::optional<int> m_statusCode;
};

} // namespace corvane
