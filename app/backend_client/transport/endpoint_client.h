#pragma once

#include "backend_client/protocol/protocol_serializer.h"
#include "backend_client/protocol/protocol_value.h"
#include "core/async/stream.h"
#include "core/async/timer_source.h"

#include <QCoroTask>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::backend {

// Where the client gets the authentication key for each call.
class AuthenticationKeyManager {
public:
    virtual ~AuthenticationKeyManager() = default;
    virtual QCoro::Task<std::optional<QString>> get() = 0;
};

class EndpointClient;
class EndpointBase;

// One module's endpoints, by endpoint name.
class ModuleCallerBase {
public:
    explicit ModuleCallerBase(EndpointClient &client) : m_client(client) {}
    virtual ~ModuleCallerBase() = default;
    ModuleCallerBase(const ModuleCallerBase &) = delete;
    ModuleCallerBase &operator=(const ModuleCallerBase &) = delete;

    EndpointClient &client() const { return m_client; }
    const QHash<QString, EndpointBase *> &endpointRefLookup() const { return m_endpoints; }

protected:
    void addEndpoint(EndpointBase &endpoint);

private:
    EndpointClient &m_client;
    QHash<QString, EndpointBase *> m_endpoints;
};

// One named endpoint. Streaming messages addressed to it wait in `messages` until someone listens;
// resetting that stream drops what an old connection left there.
class EndpointBase {
public:
    EndpointBase(ModuleCallerBase &caller, QString name) : m_caller(caller), m_name(std::move(name)) {}
    virtual ~EndpointBase() = default;
    EndpointBase(const EndpointBase &) = delete;
    EndpointBase &operator=(const EndpointBase &) = delete;

    const QString &name() const { return m_name; }
    ModuleCallerBase &caller() const { return m_caller; }
    EndpointClient &client() const { return m_caller.client(); }
    Stream<ProtocolValue> stream() const { return m_messages.stream(); }
    SingleListenerController<ProtocolValue> &messages() { return m_messages; }

private:
    ModuleCallerBase &m_caller;
    QString m_name;
    SingleListenerController<ProtocolValue> m_messages;
};

// Sends each backend call as one HTTP POST with a JSON body and decodes the answer with the calling
// module's protocol. Failures are raised as they are (the backend's error objects, EndpointCallException,
// socket errors, decoding errors); each is logged as a failed call first.
//
// The transport knows no module: a module's caller includes it and names its own protocol, and the
// backend's client, which knows them all, hands over how an error answer's envelope is read.
class EndpointClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kConnectionTimeout{20000};

    // Reads a body as a class-name envelope; throws when it is none the protocol knows.
    using DecodeEnvelope = std::function<ProtocolValue(const QString &body)>;

    EndpointClient(QString host, std::shared_ptr<AuthenticationKeyManager> keyManager, TimerSource &timers,
                   DecodeEnvelope decodeErrorAnswer, QObject *parent = nullptr);

    // The base URL, always ending with "/".
    const QString &host() const { return m_host; }
    const std::shared_ptr<AuthenticationKeyManager> &authenticationKeyManager() const { return m_keyManager; }
    bool isInitialized() const { return m_initialized; }
    bool logFailedCalls() const { return m_logFailedCalls; }

    // `arguments` is a JSON object keyed by argument name. The answer's body is decoded as R by
    // `ModuleProtocol`, the calling module's, as the joint protocol would; R = void ignores it.
    template <typename R, typename ModuleProtocol = void>
    QCoro::Task<R> callEndpoint(QString endpoint, QString method, Json arguments) {
        static_assert(std::is_void_v<R> || !std::is_void_v<ModuleProtocol>,
                      "Name the protocol that decodes R");
        std::exception_ptr failure;
        try {
            const QString body = co_await post(endpoint, method, std::move(arguments));
            if constexpr (std::is_void_v<R>) {
                co_return;
            } else {
                co_return ModuleProtocol::template deserializeGuarded<R>(json::parse(body));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        logFailedCall(endpoint, method, failure);
        std::rethrow_exception(failure);
    }

    // The body bytes of a call, keys in order: the arguments, "auth" when there is a key, "method".
    static QByteArray buildBody(const Json &arguments, const std::optional<QString> &key,
                                const QString &method);

private:
    // Sends the call and resolves to the body text of a 200 answer; raises the failure otherwise.
    QCoro::Task<QString> post(QString endpoint, QString method, Json arguments);
    static void logFailedCall(const QString &endpoint, const QString &method, std::exception_ptr failure);
    [[noreturn]] void raiseErrorAnswer(const QString &body, int statusCode) const;

    QString m_host;
    std::shared_ptr<AuthenticationKeyManager> m_keyManager;
    TimerSource &m_timers;
    DecodeEnvelope m_decodeErrorAnswer;
    QNetworkAccessManager *m_network;
    bool m_initialized = false;
    bool m_logFailedCalls = true;
};

} // namespace corvane::backend
