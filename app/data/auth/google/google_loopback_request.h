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
    enum class Kind {
        badRequest,
        methodNotAllowed,
        unsupportedMediaType,
        // A page of another site sent it, as its Origin or Sec-Fetch-Site header says.
        fromAnotherSite,
        redirectPage,
        response,
        done,
        other
    };
    Kind kind = Kind::badRequest;
    // For `response`: its form-encoded fields. A head alone leaves them empty; the listener puts the
    // body here once it has read it.
    QByteArray query;
    // For `response`: how many bytes of body follow the head.
    qsizetype contentLength = 0;
};

// Reads a request head addressed to "127.0.0.1:<port>". Lines must end with CR LF; the request line is
// "<METHOD> /<target> HTTP/1.x"; exactly one Host header must name this listener. Pages are served to
// GET; "/response" takes only a form POST of this listener's own origin, so that nothing of the redirect
// travels in an address.
LoopbackRequest parseLoopbackRequest(const QByteArray &head, quint16 port);

// The redirect's fields (form-encoded, as a query or a form body) read against the state and nonce the
// sign-in sent: the tokens, or why they were refused.
std::variant<RedirectTokens, QString> readRedirectQuery(const QByteArray &query, const QString &expectedState,
                                                        const QString &expectedNonce);

// Whether a refusal names an answer that is not this request's own. Any local process can send one, so
// it never ends the wait.
bool isForeignRedirect(const QString &failure);

inline const QString kRedirectStateMismatch =
    QStringLiteral("Invalid response from server (state did not match).");
inline const QString kRedirectNoAccessToken =
    QStringLiteral("Invalid response from server (no accessToken transmitted).");
inline const QString kRedirectNoIdToken =
    QStringLiteral("Invalid response from server (no idToken transmitted).");
inline const QString kRedirectNonceMismatch =
    QStringLiteral("Invalid response from server (nonce did not match).");
inline const QString kRedirectUnreadableIdToken =
    QStringLiteral("Invalid response from server (idToken could not be read).");

} // namespace corvane::google
