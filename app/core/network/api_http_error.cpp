/*
 * Extracts an OAuth error code from a response body, and returns none for anything that does not
 * fit: a body that is not valid JSON, not an object, or has a missing or non-string "error".
 */
#include "api_http_error.h"

#include "core/utils/json_value.h"

namespace corvane {

std::optional<QString> ApiHttpError::oauthErrorCodeOf(const QByteArray &body) {
    Json parsed;
    try {
        parsed = json::parse(body);
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
    if (!parsed.is_object())
        return std::nullopt;
    const auto error = parsed.find("error");
    if (error == parsed.end() || !error->is_string())
        return std::nullopt;
    const std::string &code = error->get_ref<const std::string &>();
    constexpr size_t kLongestCode = 64;
    if (code.empty() || code.size() > kLongestCode)
        return std::nullopt;
    // "invalid_grant" passes. A quote, a backslash, a control character or any non-ASCII byte,
    // which is negative or above 0x7E as a char, rejects the whole code.
    for (const char c : code) {
        // RFC 6749: %x20-21 / %x23-5B / %x5D-7E.
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
            return std::nullopt;
    }
    return QString::fromStdString(code);
}

} // namespace corvane
