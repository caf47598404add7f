#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace corvane::google {

// Length of the state, the nonce and the PKCE verifier.
inline constexpr int kRandomTextLength = 64;

// A text of `length` characters from the 64 URL-safe characters [A-Za-z0-9-_], drawn from the
// system's cryptographic random source.
QString randomText(int length = kRandomTextLength);

// The PKCE "S256" challenge: base64url of SHA-256 over the verifier's ASCII bytes, without padding.
QString codeChallenge(const QString &verifier);

// One authorization request to Google. The verifier, state and nonce are fresh for every request;
// the listener checks the state of the redirect against the one kept here.
struct AuthorizationRequest {
    QString clientId;
    QUrl redirectUri;
    QString codeVerifier;
    QString state;
    QString nonce;
    std::optional<QString> loginHint;

    // A request with fresh random values; the redirect address is filled in once the listener has a port.
    static AuthorizationRequest fresh(QString clientId, std::optional<QString> loginHint);

    // The address to open in the browser: the endpoint with every parameter of the request appended.
    QUrl url(const QUrl &endpoint) const;
};

} // namespace corvane::google
