#pragma once

#include "core/exceptions/corvane_error.h"
#include "core/utils/json_value.h"

#include <QString>

namespace corvane {

// A token whose payload cannot be read, or whose claim is missing or of the wrong kind.
class TokenPayloadError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// The claims of a JSON Web Token, read without checking its signature: the client only needs to know
// when its own tokens run out.
class TokenPayload {
public:
    // Raises TokenPayloadError "Invalid token" unless the text has exactly three dot-separated parts,
    // and "Invalid payload" unless the second part is base64url (padding optional) of a UTF-8 JSON object.
    static TokenPayload read(const QString &token);

    const Json &claims() const { return m_claims; }

    // "exp": a JSON number, truncated to whole seconds since the Unix epoch.
    qint64 expiresAtSeconds() const;
    // "iat": a JSON integer, seconds since the Unix epoch.
    qint64 issuedAtSeconds() const;

private:
    explicit TokenPayload(Json claims) : m_claims(std::move(claims)) {}

    Json m_claims;
};

} // namespace corvane
