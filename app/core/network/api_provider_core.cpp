#include "api_provider_core.h"

#include "core/logging/log_categories.h"
#include "core/network/api_http_error.h"
#include "core/network/proxy_error.h"
#include "core/network/transport_failure.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

namespace corvane {

namespace {

// Only the method and the URL without query or user info: no secret reaches the log.
QString loggableUrl(const QUrl &url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

} // namespace

ApiProviderCore::ApiProviderCore(QUrl baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_network(new QNetworkAccessManager(this)) {
    // Redirects are not followed for POSTs to another place: the answer is reported as it is.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QUrl ApiProviderCore::joinUrl(const QString &baseUrl, const QString &path) {
    QString text = baseUrl + path;
    const QStringList pieces = text.split(QStringLiteral(":/"));
    if (pieces.size() == 2)
        text = pieces[0] + QStringLiteral(":/") +
               QString(pieces[1]).replace(QStringLiteral("//"), QStringLiteral("/"));
    return QUrl(text).adjusted(QUrl::NormalizePathSegments);
}

std::pair<QByteArray, QByteArray> ApiProviderCore::encodeBody(const ApiQueryCore &query) {
    QByteArray contentType;
    for (const auto &[name, value] : query.headers()) {
        if (name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            contentType = value.toUtf8();
    }
    if (contentType.split(';').first().trimmed().toLower() == "application/x-www-form-urlencoded") {
        QByteArray out;
        for (const auto &[name, value] : query.body()) {
            if (!out.isEmpty())
                out += '&';
            out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        return {out, contentType};
    }
    Json object = Json::object();
    for (const auto &[name, value] : query.body())
        object[json::toStd(name)] = json::toStd(value);
    if (contentType.isEmpty())
        contentType = "application/json";
    return {QByteArray::fromStdString(json::dump(object)), contentType};
}

QCoro::Task<Json> ApiProviderCore::send(ApiQueryCore query) {
    const QUrl url = joinUrl(m_baseUrl.toString(), query.path());
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timeout.count()));
    for (const auto &[name, value] : query.headers())
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    auto [body, contentType] = encodeBody(query);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

    qCDebug(lcHttp).noquote() << QStringLiteral("POST %1").arg(loggableUrl(url));
    // The reply belongs to this core's HTTP client; if the core goes away meanwhile, so does the reply.
    QPointer<QNetworkReply> reply = m_network->post(request, body);
    co_await reply.data();
    if (!reply)
        throw ApiHttpError(std::nullopt, std::nullopt);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // Before the status: a proxy's 407 is no answer of the server's.
    if (const ProxyFault proxy = proxyFaultOf(*reply); proxy != ProxyFault::none) {
        qCDebug(lcHttp).noquote()
            << QStringLiteral("POST %1 stopped by the proxy: %2").arg(loggableUrl(url), reply->errorString());
        throw ProxyError(proxy, reply->errorString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        qCDebug(lcHttp).noquote()
            << QStringLiteral("POST %1 failed: %2").arg(loggableUrl(url), reply->errorString());
        // A server that cannot prove who it is gets nothing, and the failure says so.
        if (reply->error() == QNetworkReply::SslHandshakeFailedError)
            throw ApiHttpError(QStringLiteral("HandshakeException: %1").arg(reply->errorString()),
                               std::nullopt);
        throw ApiHttpError(std::nullopt, std::nullopt);
    }
    const int code = status.toInt();
    // A status alone is no answer: the connection may have broken off in the middle of the body.
    const QByteArray bytes = reply->readAll();
    if (const std::optional<QString> failure = transportFailureOf(*reply, bytes.size())) {
        qCDebug(lcHttp).noquote()
            << QStringLiteral("POST %1 -> %2 failed: %3").arg(loggableUrl(url)).arg(code).arg(*failure);
        throw ApiHttpError(std::nullopt, std::nullopt);
    }
    qCDebug(lcHttp).noquote() << QStringLiteral("POST %1 -> %2").arg(loggableUrl(url)).arg(code);
    if (code < 200 || code > 299) {
        // The body stays here: only its error code is kept, which the caller needs to tell a refused
        // session from a server that is wrong for now.
        throw ApiHttpError(QStringLiteral("The request returned an invalid status code of %1.").arg(code),
                           code, ApiHttpError::oauthErrorCodeOf(bytes));
    }
    if (isJsonContentType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
        if (bytes.trimmed().isEmpty())
            co_return Json();
        try {
            co_return json::parse(bytes);
        } catch (const JsonDecodeError &error) {
            throw ApiHttpError(error.text(), code);
        }
    }
    co_return Json(bytes.toStdString());
}

} // namespace corvane
