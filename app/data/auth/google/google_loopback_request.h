#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

namespace corvane::google {

// What the browser brought back from Google when the redirect was valid.
struct RedirectTokens {
    QString accessToken;
    QString idToken;
    std::optional<qint64> expiresInSeconds;
};

// What one request head (everything before the blank line) asks of the loopback listener.
struct LoopbackRequest {
    enum class Kind { badRequest, methodNotAllowed, redirectPage, response, other };
    Kind kind = Kind::badRequest;
    // For `response`: the query of "/response", without the "?".
    QByteArray query;
};

// Reads a request head addressed to "127.0.0.1:<port>". Lines must end with CR LF; the request line is
// "<METHOD> /<target> HTTP/1.x"; exactly one Host header must name this listener; only GET is served.
LoopbackRequest parseLoopbackRequest(const QByteArray &head, quint16 port);

// The redirect's query read against the state the sign-in sent: the tokens, or why it was refused.
std::variant<RedirectTokens, QString> readRedirectQuery(const QByteArray &query,
                                                        const QString &expectedState);

inline const QString kRedirectStateMismatch =
    QStringLiteral("Invalid response from server (state did not match).");
inline const QString kRedirectNoAccessToken =
    QStringLiteral("Invalid response from server (no accessToken transmitted).");
inline const QString kRedirectNoIdToken =
    QStringLiteral("Invalid response from server (no idToken transmitted).");

} // namespace corvane::google
