#include "backend_client/transport/endpoint_client.h"

#include "core/exceptions/endpoint_call_exception.h"
#include "core/logging/log_categories.h"
#include "core/network/error_handler.h"
#include "core/network/proxy_error.h"
#include "core/network/socket_error.h"
#include "core/network/transport_failure.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <cerrno>

namespace corvane::backend {

void ModuleCallerBase::addEndpoint(EndpointBase &endpoint) {
    m_endpoints.insert(endpoint.name(), &endpoint);
}

EndpointClient::EndpointClient(QString host, std::shared_ptr<AuthenticationKeyManager> keyManager,
                               TimerSource &timers, DecodeEnvelope decodeErrorAnswer, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_keyManager(std::move(keyManager)), m_timers(timers),
      m_decodeErrorAnswer(std::move(decodeErrorAnswer)), m_network(new QNetworkAccessManager(this)) {
    // An answer is taken as it comes: a redirect is a non-200 answer, not a second request.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QByteArray EndpointClient::buildBody(const Json &arguments, const std::optional<QString> &key,
                                     const QString &method) {
    Json body = arguments.is_object() ? arguments : Json::object();
    if (key)
        body["auth"] = json::toStd(*key);
    body["method"] = json::toStd(method);
    return QByteArray::fromStdString(json::dump(body));
}

void EndpointClient::logFailedCall(const QString &endpoint, const QString &method,
                                   std::exception_ptr failure) {
    qCInfo(lcHttp).noquote() << QStringLiteral("Failed call: ") + endpoint + QLatin1Char('.') + method;
    qCInfo(lcHttp).noquote() << ErrorHandler::logTextOf(failure);
}

void EndpointClient::raiseErrorAnswer(const QString &body, int statusCode) const {
    std::optional<ProtocolValue> decoded;
    try {
        if (m_decodeErrorAnswer)
            decoded = m_decodeErrorAnswer(body);
    } catch (...) {
        // Not an envelope the backend's protocol knows: reported with the body as it is.
    }
    if (decoded && decoded->protocolException())
        decoded->raise();
    throw EndpointCallException(body, statusCode);
}

QCoro::Task<QString> EndpointClient::post(QString endpoint, QString method, Json arguments) {
    QPointer<EndpointClient> self(this);
    if (!m_initialized)
        m_initialized = true;

    // Asked anew for every call: a session stored meanwhile is used from the next call on.
    const std::shared_ptr<AuthenticationKeyManager> keyManager = m_keyManager;
    // Not a conditional expression: GCC 12 destroys a temporary of `c ? co_await x : y` twice.
    std::optional<QString> key;
    if (keyManager)
        key = co_await keyManager->get();
    if (!self)
        throw CorvaneError(QStringLiteral("The endpoint client was closed during the call"));

    const QByteArray body = buildBody(arguments, key, method);
    QNetworkRequest request(QUrl(m_host + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());

    QPointer<QNetworkReply> reply = m_network->post(request, body);
    const auto cleanup = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // The connection must be up within the time-out; once the request is on its way, no limit.
    bool timedOut = false;
    std::unique_ptr<AppTimer> connectTimer = m_timers.createTimer();
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer.get(), &AppTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    AppTimer *timer = connectTimer.get();
    QObject::connect(reply, &QNetworkReply::requestSent, timer, [timer] { timer->stop(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, [timer] { timer->stop(); });
    connectTimer->start(kConnectionTimeout);

    co_await reply.data();
    // The time-out may be what finished the reply, from inside the timer's own signal: let it return.
    connectTimer->stop();
    connectTimer.release()->deleteLater();
    if (!reply)
        throw SocketError(QStringLiteral("The connection was closed"), std::nullopt);

    if (timedOut)
        throw SocketError(QStringLiteral("Connection timed out"), std::nullopt);
    // Before the status: a proxy's 407 is no answer of the backend's.
    if (const ProxyFault proxy = proxyFaultOf(*reply); proxy != ProxyFault::none)
        throw ProxyError(proxy, reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
            throw SocketError(QStringLiteral("Connection refused"), ECONNREFUSED);
        case QNetworkReply::SslHandshakeFailedError:
            throw CorvaneError(QStringLiteral("HandshakeException: %1").arg(reply->errorString()));
        default:
            throw SocketError(reply->errorString(), std::nullopt);
        }
    }

    // A status alone is no answer: the connection may have broken off in the middle of the body.
    const QByteArray bytes = reply->readAll();
    if (const std::optional<QString> failure = transportFailureOf(*reply, bytes.size()))
        throw SocketError(*failure, std::nullopt);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw CorvaneError(QStringLiteral("FormatException: the answer is not valid UTF-8"));

    const int statusCode = status.toInt();
    if (statusCode != 200)
        raiseErrorAnswer(text, statusCode);
    co_return text;
}

} // namespace corvane::backend
