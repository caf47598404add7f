/*
 * Builds the backend client: the endpoint transport, one caller per module, a key lookup of those
 * callers and the streaming connection. The modules are constructed from the client first, then
 * listed in the lookup and handed to the streaming connection, which therefore always sees all
 * five callers.
 */
#include "backend_client/corvane_be_client/client.h"

#include "backend_client/corvane_be_client/protocol.h"

namespace corvane::backend {

Modules::Modules(Client &client)
    : auth(client), company(client), device(client), employee(client), loca(client) {}

Client::Client(QString host, std::shared_ptr<AuthenticationKeyManager> keyManager, TimerSource &timers,
               QObject *parent)
    : EndpointClient(
          std::move(host), std::move(keyManager), timers,
          [](const QString &body) { return Protocol::decodeWithType(body); }, parent),
      m_modules(*this) {
    // Maps short keys to the callers; the key "auth" names the authorization module and "loca" the
    // location module.
    m_moduleLookup = {
        {QStringLiteral("auth"), &m_modules.auth},     {QStringLiteral("company"), &m_modules.company},
        {QStringLiteral("device"), &m_modules.device}, {QStringLiteral("employee"), &m_modules.employee},
        {QStringLiteral("loca"), &m_modules.loca},
    };
    // Built in the body, after m_modules exists, so the caller pointers it receives are valid.
    m_streaming = std::make_unique<StreamingConnection>(
        *this,
        std::vector<ModuleCallerBase *>{&m_modules.auth, &m_modules.company, &m_modules.device,
                                        &m_modules.employee, &m_modules.loca},
        timers);
}

Client::~Client() = default;

} // namespace corvane::backend
