#pragma once

#include "backend_client/authorization_client/caller.h"
#include "backend_client/company_client/caller.h"
#include "backend_client/corvane_be_client/streaming_connection.h"
#include "backend_client/devices_client/caller.h"
#include "backend_client/employee_client/caller.h"
#include "backend_client/location_client/caller.h"
#include "backend_client/transport/endpoint_client.h"

namespace corvane::backend {

class Client;

// One caller per module.
class Modules {
public:
    explicit Modules(Client &client);

    authorization::Caller auth;
    company::Caller company;
    devices::Caller device;
    employee::Caller employee;
    location::Caller loca;
};

// The backend's client: every call and the streaming connection go through it.
class Client : public EndpointClient {
    Q_OBJECT

public:
    Client(QString host, std::shared_ptr<AuthenticationKeyManager> keyManager, TimerSource &timers,
           QObject *parent = nullptr);
    ~Client() override;

    Modules &modules() { return m_modules; }
    // The module callers by key: "auth", "company", "device", "employee", "loca".
    const QHash<QString, ModuleCallerBase *> &moduleLookup() const { return m_moduleLookup; }

    QCoro::Task<> openStreamingConnection() { return m_streaming->open(); }
    QCoro::Task<> closeStreamingConnection() { return m_streaming->close(); }
    StreamingStatus streamingConnectionStatus() const { return m_streaming->status(); }
    StreamingConnection::ListenerId addStreamingConnectionStatusListener(std::function<void()> listener) {
        return m_streaming->addStatusListener(std::move(listener));
    }
    void removeStreamingConnectionStatusListener(StreamingConnection::ListenerId id) {
        m_streaming->removeStatusListener(id);
    }
    bool hasConnectivityMonitor() const { return m_streaming->hasConnectivityMonitor(); }
    void setConnectivityMonitor(Stream<ConnectivityKind> kinds) {
        m_streaming->setConnectivityMonitor(std::move(kinds));
    }
    StreamingConnection &streaming() { return *m_streaming; }

private:
    Modules m_modules;
    QHash<QString, ModuleCallerBase *> m_moduleLookup;
    // After the modules: it goes first, while the endpoints it delivers to still exist.
    std::unique_ptr<StreamingConnection> m_streaming;
};

} // namespace corvane::backend
