#pragma once

#include "backend_server.h"
#include "devstack_state.h"
#include "google_server.h"
#include "identity_server.h"

#include <memory>

namespace devstack {

struct Ports {
    quint16 backend = 0;
    quint16 identity = 0;
    quint16 google = 0;
};

// The three stand-ins over one shared state.
class Devstack {
public:
    Devstack(SeedData seed, ClientSettings settings);

    // Listens on 127.0.0.1; a port of 0 lets the system choose. False when a port is taken.
    bool start(const Ports &ports);
    Ports ports() const;

private:
    DevstackState m_state;
    IdentityServer m_identity;
    GoogleServer m_google;
    BackendServer m_backend;
};

} // namespace devstack
