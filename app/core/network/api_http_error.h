#pragma once

#include "core/exceptions/corvane_error.h"

#include <optional>

namespace corvane {

// A failed request of the REST core: a status outside 200..299 (with the status), or no response at
// all (no status, no message).
class ApiHttpError : public CorvaneError {
public:
    ApiHttpError(std::optional<QString> message, std::optional<int> statusCode,
                 std::optional<QString> errorCode = std::nullopt)
        : CorvaneError(QStringLiteral("HttpError: %1").arg(message.value_or(QStringLiteral("no response")))),
          m_message(std::move(message)), m_statusCode(statusCode), m_errorCode(std::move(errorCode)) {}

    const std::optional<QString> &responseMessage() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    // The OAuth 2.0 "error" of a token endpoint's JSON answer ("invalid_grant", "invalid_client"...);
    // none when the answer was not such an object (a proxy's page, say).
    const std::optional<QString> &errorCode() const noexcept { return m_errorCode; }

    // The "error" of an OAuth 2.0 error answer, when the body is one: a JSON object whose "error" is a
    // short code of printable ASCII, as RFC 6749 allows.
    static std::optional<QString> oauthErrorCodeOf(const QByteArray &body);

private:
    std::optional<QString> m_message;
    std::optional<int> m_statusCode;
    std::optional<QString> m_errorCode;
};

} // namespace corvane
