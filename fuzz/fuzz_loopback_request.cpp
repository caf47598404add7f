// Any bytes as what a browser sends to the sign-in listener: the head up to the first blank line is read
// the way the listener reads it, and for a "/response" post the body after it (as far as the head's
// length says) is read as the redirect's form against a fixed state and nonce. Tokens only come from a
// form that carries the state and an identity token in three parts, and they are never empty.
#include "data/auth/google/google_loopback_request.h"

#include <QUrlQuery>
#include <cstdlib>

using namespace corvane::google;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    const QByteArray head = end < 0 ? bytes : bytes.left(end);
    const LoopbackRequest request = parseLoopbackRequest(head, 47123);
    if (request.kind != LoopbackRequest::Kind::response) {
        if (!request.query.isEmpty())
            std::abort();
        return 0;
    }
    if (request.contentLength < 0)
        std::abort();
    const QByteArray form = end < 0 ? QByteArray() : bytes.mid(end + 4, request.contentLength);
    const QString state = QStringLiteral("state-3f9a");
    const auto outcome = readRedirectQuery(form, state, QStringLiteral("nonce-7c21"));
    if (const auto *tokens = std::get_if<RedirectTokens>(&outcome)) {
        if (tokens->accessToken.isEmpty() || tokens->idToken.count(QLatin1Char('.')) != 2 ||
            (tokens->expiresInSeconds && *tokens->expiresInSeconds <= 0) ||
            QUrlQuery(QString::fromLatin1(form))
                    .allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded) != QStringList{state})
            std::abort();
    } else if (std::get<QString>(outcome).isEmpty()) {
        std::abort();
    }
    return 0;
}
