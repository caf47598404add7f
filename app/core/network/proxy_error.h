#pragma once

#include "core/exceptions/corvane_error.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvane {

// How the system's proxy stood between the client and a server, when it did.
enum class ProxyFault {
    none,
    // It wants credentials; the client has none to give and never asks for any.
    authenticationRequired,
    // It cannot be reached, or refused or broke the way to the server.
    failed,
};

// A call that the system's proxy stopped before any server answered. Kept apart from a server's
// failure: the employee (or the administrator) can mend it, and no server is to blame.
class ProxyError : public CorvaneError {
public:
    ProxyError(ProxyFault fault, const QString &detail)
        : CorvaneError(QStringLiteral("ProxyError: %1").arg(detail)), m_fault(fault) {}

    ProxyFault fault() const noexcept { return m_fault; }

private:
    ProxyFault m_fault;
};

// Whether the system's proxy settings send a request for `url` through a proxy.
inline bool goesThroughProxy(const QUrl &url) {
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy &&
           proxies.first().type() != QNetworkProxy::DefaultProxy;
}

// Whether a finished reply was stopped by the proxy. A 407 is only ever a proxy's answer, whether Qt
// reports it as an error of the tunnel (https) or as the status of a plain request; every other
// error of Qt's proxy range is the proxy's too. Qt 6.4 reports a tunnel that the proxy refused, broke
// or never opened (https) as an unknown network error with no status: through a proxy, the proxy's.
inline ProxyFault proxyFaultOf(const QNetworkReply &reply) {
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::ProxyAuthenticationRequiredError ||
        (status.isValid() && status.toInt() == 407))
        return ProxyFault::authenticationRequired;
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        return ProxyFault::failed;
    if (error == QNetworkReply::UnknownNetworkError && !status.isValid() && goesThroughProxy(reply.url()))
        return ProxyFault::failed;
    return ProxyFault::none;
}

} // namespace corvane
