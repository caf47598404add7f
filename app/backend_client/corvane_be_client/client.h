#pragma once

#include "backend_client/authorization_client/caller.h"
#include "backend_client/company_client/caller.h"
#include "backend_client/corvane_be_client/endpoint_client.h"
#include "backend_client/devices_client/caller.h"
#include "backend_client/employee_client/caller.h"
#include "backend_client/location_client/caller.h"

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

// The backend's client: every call and (later) the streaming connection go through it.
class Client : public EndpointClient {
    Q_OBJECT

public:
    Client(QString host, std::shared_ptr<AuthenticationKeyManager> keyManager, TimerSource &timers,
           QObject *parent = nullptr);

    Modules &modules() { return m_modules; }
    // The module callers by key: "auth", "company", "device", "employee", "loca".
    const QHash<QString, ModuleCallerBase *> &moduleLookup() const { return m_moduleLookup; }

private:
    Modules m_modules;
    QHash<QString, ModuleCallerBase *> m_moduleLookup;
};

} // namespace corvane::backend
