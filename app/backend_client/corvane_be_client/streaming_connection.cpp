#include "streaming_connection.h"

#include "backend_client/authorization_client/auth_exception.h"
#include "backend_client/corvane_be_client/protocol.h"
#include "core/async/detached_task.h"
#include "core/config/url_policy.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/logging/log_categories.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

namespace corvane::backend {

namespace {

void discardTimer(std::unique_ptr<AppTimer> &timer) {
    if (!timer)
        return;
    timer->stop();
    // It may be the timer whose signal is being delivered right now.
    timer.release()->deleteLater();
}

} // namespace

StreamingConnection::StreamingConnection(EndpointClient &client, std::vector<ModuleCallerBase *> modules,
                                         TimerSource &timers, QObject *parent)
    : QObject(parent), m_client(client), m_modules(std::move(modules)), m_timers(timers) {}

StreamingConnection::~StreamingConnection() {
    discardTimer(m_connectionTimer);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Lets a close still waiting for the socket finish instead of staying suspended for ever.
    Q_EMIT listeningEnded();
}

QUrl StreamingConnection::streamingUrl(const QString &host, const std::optional<QString> &key) {
    QUrl url(host);
    if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    url.setPath(QStringLiteral("/websocket"));
    if (key) {
        // Encoded by hand: QUrlQuery leaves "+" and "/" as they are, and a server would read "+" as a blank.
        const QByteArray encoded = QUrl::toPercentEncoding(*key);
        url.setQuery(QStringLiteral("auth=") + QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

QNetworkProxy StreamingConnection::proxyFor(const QUrl &streamUrl) {
    if (isLoopbackHost(streamUrl.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // Asked about the socket (tcp://host:port), the system's settings miss an https_proxy that covers
    // every other call to the backend: ask for the address the upgrade is an HTTP request to. Without
    // the query, which carries the session key, since a PAC script sees the address.
    QUrl asked(streamUrl);
    const QString scheme = streamUrl.scheme();
    asked.setScheme(scheme == QLatin1String("ws") || scheme == QLatin1String("http")
                        ? QStringLiteral("http")
                        : QStringLiteral("https"));
    asked.setQuery(QString());
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(asked));
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
        // A caching proxy cannot carry a WebSocket; the list goes on to the next choice.
        if (proxy.type() != QNetworkProxy::DefaultProxy &&
            proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability))
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QString StreamingConnection::pingMessage() {
    Json ping = Json::object();
    ping["command"] = "ping";
    ping["args"] = Json::object();
    return json::dumpText(ping);
}

StreamingStatus StreamingConnection::status() const {
    if (!m_socket)
        return StreamingStatus::disconnected;
    return m_firstMessage ? StreamingStatus::connected : StreamingStatus::connecting;
}

StreamingLossCause StreamingConnection::lossCauseOf(QAbstractSocket::SocketError error,
                                                    const QString &errorText, bool wasConnected,
                                                    QWebSocketProtocol::CloseCode closeCode,
                                                    bool throughProxy) {
    // A refused upgrade has no error code of its own; only the text tells the HTTP status.
    static const QRegularExpression httpStatus(QStringLiteral("status code: (\\d{3})"));
    if (const QRegularExpressionMatch match = httpStatus.match(errorText); match.hasMatch()) {
        // Only a 401 speaks of the credentials; a 403 is anyone's refusal (a firewall, a proxy, a
        // backend that refuses streaming for a while), which a new session would not change.
        return match.captured(1).toInt() == 401 ? StreamingLossCause::authenticationRefused
                                                : StreamingLossCause::upgradeRefused;
    }
    if (wasConnected)
        return closeCode == QWebSocketProtocol::CloseCodePolicyViolated ? StreamingLossCause::upgradeRefused
                                                                        : StreamingLossCause::closedByServer;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return StreamingLossCause::refused;
    case QAbstractSocket::SocketTimeoutError:
        return StreamingLossCause::timedOut;
    case QAbstractSocket::HostNotFoundError:
        return StreamingLossCause::hostNotFound;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return StreamingLossCause::proxyAuthenticationRequired;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return StreamingLossCause::proxyFailed;
    case QAbstractSocket::SocketAccessError:
        return throughProxy ? StreamingLossCause::proxyFailed : StreamingLossCause::unreachable;
    default:
        return StreamingLossCause::unreachable;
    }
}

StreamingConnection::ListenerId StreamingConnection::addStatusListener(std::function<void()> listener) {
    const ListenerId id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void StreamingConnection::removeStatusListener(ListenerId id) {
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void StreamingConnection::notifyStatusListeners() {
    std::vector<ListenerId> ids;
    ids.reserve(m_listeners.size());
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    // A listener may delete this connection.
    const QPointer<StreamingConnection> self(this);
    for (const ListenerId id : ids) {
        // A listener removed by an earlier one is not called any more.
        const auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                        [id](const auto &entry) { return entry.first == id; });
        if (found == m_listeners.end())
            continue;
        const std::function<void()> listener = found->second;
        listener();
        if (!self)
            return;
    }
}

void StreamingConnection::setConnectivityMonitor(Stream<ConnectivityKind> kinds) {
    m_monitor = std::make_unique<ConnectivityMonitor>(
        std::move(kinds), m_timers, [this](bool connected) { onConnectivity(connected); },
        [this] {
            // Called from inside the monitor's own subscription: let that call return first. Kept here
            // rather than in the timer, so it still goes with this object when no event loop turns again.
            if (m_monitor) {
                m_endedMonitor = std::move(m_monitor);
                QTimer::singleShot(0, this, [this] { m_endedMonitor.reset(); });
            }
        });
}

void StreamingConnection::onConnectivity(bool connected) {
    if (connected || !m_disconnectOnLostConnectivity || !m_socket)
        return;
    qCInfo(lcStream) << "Network connectivity lost: closing the streaming connection";
    runDetached(closeBecause(StreamingLossCause::networkLost), lcStream(),
                QStringLiteral("Closing the streaming connection"));
}

QCoro::Task<> StreamingConnection::open() {
    if (m_socket || m_opening)
        co_return;
    m_opening = true;
    m_disconnectOnLostConnectivity = true;
    m_firstMessage = false;
    m_upgraded = false;
    m_closeCause.reset();

    const QPointer<StreamingConnection> self(this);
    const std::shared_ptr<AuthenticationKeyManager> keyManager = m_client.authenticationKeyManager();
    std::optional<QString> key;
    try {
        if (keyManager)
            key = co_await keyManager->get();
    } catch (...) {
        if (self)
            m_opening = false;
        throw;
    }
    if (!self)
        throw CorvaneError(QStringLiteral("The streaming connection was closed while opening"));
    m_opening = false;

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            m_upgraded = true;
        socket->sendTextMessage(pingMessage());
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            receiveTextFrame(text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        if (socket == m_socket)
            failConnection(QStringLiteral("a binary frame is not a message"),
                           StreamingLossCause::unreadableMessage);
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(socket, &QWebSocket::errorOccurred, this, [this, socket] {
#else
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
#endif
        if (socket == m_socket)
            failConnection(socket->errorString(),
                           lossCauseOf(socket->error(), socket->errorString(), m_upgraded,
                                       QWebSocketProtocol::CloseCodeNormal, m_throughProxy));
    });
    connect(socket, &QWebSocket::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            qCWarning(lcStream).noquote() << QStringLiteral("TLS: ") + error.errorString();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        const auto end = [this, socket] {
            endListening(lossCauseOf(socket->error(), socket->errorString(), m_upgraded, socket->closeCode(),
                                     m_throughProxy));
        };
        // A failed attempt may end here before its error is reported. A plain socket already holds it;
        // a TLS one (wss) reports it right after: wait a turn of the event loop for it.
        if (m_upgraded || socket->error() != QAbstractSocket::UnknownSocketError) {
            end();
            return;
        }
        QTimer::singleShot(0, this, [this, guarded = QPointer<QWebSocket>(socket), end] {
            if (guarded && guarded == m_socket)
                end();
        });
    });

    const QUrl url = streamingUrl(m_client.host(), key);
    const QNetworkProxy proxy = proxyFor(url);
    socket->setProxy(proxy);
    m_throughProxy = proxy.type() != QNetworkProxy::NoProxy;
    if (proxy.type() == QNetworkProxy::NoProxy)
        qCDebug(lcStream) << "Opening the streaming connection";
    else
        qCDebug(lcStream).noquote() << QStringLiteral(
                                           "Opening the streaming connection through the proxy %1:%2")
                                           .arg(proxy.hostName())
                                           .arg(proxy.port());
    socket->open(url);

    m_connectionTimer = m_timers.createTimer();
    m_connectionTimer->setSingleShot(true);
    connect(m_connectionTimer.get(), &AppTimer::timeout, this, &StreamingConnection::onFirstMessageTimeout);
    m_connectionTimer->start(kFirstMessageTimeout);

    notifyStatusListeners();
}

void StreamingConnection::onFirstMessageTimeout() {
    if (!m_socket || m_firstMessage)
        return;
    qCInfo(lcStream) << "No message within" << kFirstMessageTimeout.count()
                     << "ms of opening: dropping the streaming connection";
    // Still not through the upgrade: the backend's address never answered, not the backend itself.
    endListening(m_upgraded ? StreamingLossCause::noPingAnswer : StreamingLossCause::timedOut);
}

QCoro::Task<> StreamingConnection::close() {
    return closeBecause(StreamingLossCause::none);
}

QCoro::Task<> StreamingConnection::closeBecause(StreamingLossCause cause) {
    const QPointer<StreamingConnection> self(this);
    // Closed between attempts (at logout, say): the last loss is history, not why the next
    // connection is offline.
    if (!m_socket)
        m_lastLossCause = cause;
    if (QWebSocket *socket = m_socket) {
        m_closeCause = cause;
        socket->close();
        if (socket->state() == QAbstractSocket::UnconnectedState && m_socket == socket)
            endListening(cause);
        if (m_socket == socket) {
            std::unique_ptr<AppTimer> limit = m_timers.createTimer();
            limit->setSingleShot(true);
            connect(limit.get(), &AppTimer::timeout, this, [this, socket] {
                if (m_socket == socket) {
                    qCInfo(lcStream) << "The streaming connection did not close in time: dropping it";
                    endListening(m_closeCause.value_or(StreamingLossCause::none));
                }
            });
            limit->start(kCloseTimeout);
            co_await qCoro(this, &StreamingConnection::listeningEnded);
            // The destructor wakes this too, before QObject clears `self`: what follows then only drops
            // the local limit and finds the connection timer already gone.
            if (!self)
                co_return;
            discardTimer(limit);
        }
    }
    discardTimer(m_connectionTimer);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

void StreamingConnection::receiveTextFrame(const QString &text) {
    try {
        dispatchFrame(text);
    } catch (const std::exception &error) {
        failConnection(QString::fromUtf8(error.what()), StreamingLossCause::unreadableMessage);
        return;
    } catch (...) {
        failConnection(QStringLiteral("unknown failure"), StreamingLossCause::unreadableMessage);
        return;
    }
    if (!m_firstMessage && m_socket) {
        m_firstMessage = true;
        m_lastLossCause = StreamingLossCause::none;
        m_failures.passed();
        qCInfo(lcStream) << "Streaming connection is up";
        notifyStatusListeners();
    }
}

void StreamingConnection::dispatchFrame(const QString &text) {
    Json frame = json::parse(text);
    if (!frame.is_object())
        throw JsonDecodeError(
            QStringLiteral("a streaming message must be a JSON object, got %1").arg(json::kindOf(frame)));
    if (frame.contains("command"))
        return;

    const auto object = frame.find("object");
    if (object == frame.end())
        throw JsonDecodeError(QStringLiteral("a streaming message has no object"));
    ProtocolValue value = Protocol::decodeEnvelope(std::move(*object));
    if (value.is<authorization::AuthException>()) {
        failConnection(QStringLiteral("the backend refused the session"),
                       StreamingLossCause::authenticationRefused);
        return;
    }

    const auto endpointName = frame.find("endpoint");
    if (endpointName == frame.end() || !endpointName->is_string())
        throw JsonDecodeError(QStringLiteral("a streaming message names no endpoint"));
    const QString name = QString::fromStdString(endpointName->get<std::string>());
    EndpointBase *endpoint = endpointLookup().value(name);
    if (!endpoint)
        throw EndpointCallException(QStringLiteral("Endpoint %1 was not found").arg(name), 0);
    endpoint->messages().add(value);
}

const QHash<QString, EndpointBase *> &StreamingConnection::endpointLookup() {
    if (!m_endpoints) {
        QHash<QString, EndpointBase *> lookup;
        for (ModuleCallerBase *module : m_modules) {
            const auto &endpoints = module->endpointRefLookup();
            for (auto it = endpoints.begin(); it != endpoints.end(); ++it)
                lookup.insert(it.key(), it.value());
        }
        m_endpoints = std::move(lookup);
    }
    return *m_endpoints;
}

void StreamingConnection::failConnection(const QString &why, StreamingLossCause cause) {
    if (!m_socket)
        return;
    // An attempt every few seconds for as long as a server refuses: the same failure is counted, not
    // written each time.
    m_failures.failed(QStringLiteral("Streaming connection ended: ") + why);
    endListening(cause);
}

void StreamingConnection::endListening(StreamingLossCause cause) {
    QPointer<QWebSocket> socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    m_lastLossCause = m_closeCause.value_or(cause);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    discardTimer(m_connectionTimer);
    qCDebug(lcStream) << "Streaming connection closed";
    Q_EMIT listeningEnded();
    notifyStatusListeners();
}

} // namespace corvane::backend
