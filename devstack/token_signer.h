#pragma once

#include "json_util.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace devstack {

// Issues and checks compact HS256 JSON Web Tokens with a key made fresh at every start, so a
// token never outlives the process that issued it.
class TokenSigner {
public:
    TokenSigner();

    QByteArray sign(const Json &claims) const;

    // The claims of a well-formed token with a valid signature; expiry is the caller's business
    // because some endpoints accept an expired token on purpose.
    std::optional<Json> verify(const QByteArray &token, QString *error = nullptr) const;

    static std::optional<Json> readPayload(const QByteArray &token);
    static bool isExpired(const Json &claims, qint64 nowSeconds);

private:
    QByteArray m_key;
};

// Random URL-safe text for opaque tokens, identifiers and codes.
QByteArray randomToken(int bytes = 32);

} // namespace devstack
