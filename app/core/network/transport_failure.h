#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <optional>

namespace corvane {

// Why a finished reply broke down on the way instead of being answered, or nothing when its answer
// (whatever the status) arrived whole. `bodySize` is the number of body bytes read from it.
//
// Qt sets an error for every plain non-2xx status as well (ContentNotFoundError, InternalServerError,
// AuthenticationRequiredError...): those replies are answers. A connection, proxy or protocol failure
// is not, even when a status line came before it.
inline std::optional<QString> transportFailureOf(const QNetworkReply &reply, qint64 bodySize) {
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A plain 407 answer is reported in the proxy range; with its status it is still an answer.
    const bool proxyAnswer =
        error == QNetworkReply::ProxyAuthenticationRequiredError && status.isValid() && status.toInt() == 407;
    const bool connectionOrProxy =
        error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
    if ((connectionOrProxy && !proxyAnswer) || error == QNetworkReply::ProtocolFailure)
        return reply.errorString();

    // Qt 6.4 ends a body at a closed connection even before its Content-Length, with no error at all when
    // the close comes after the last data was read. A decoded (compressed) body has another length. A
    // chunked body cut at a close looks whole to every public part of the reply: it cannot be told here.
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (length.isValid() && (encoding.isEmpty() || encoding == "identity") && bodySize < length.toLongLong())
        return QStringLiteral("The connection was closed before the whole answer arrived");
    return std::nullopt;
}

} // namespace corvane
