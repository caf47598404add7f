/*
 * Builds the three servers over one shared state, starts them listening in turn and reports the
 * ports they hold.
 */
#include "devstack.h"

namespace devstack {

Devstack::Devstack(SeedData seed, ClientSettings settings)
    : m_state(std::move(seed), std::move(settings)), m_identity(&m_state), m_google(&m_state),
      m_backend(&m_state, &m_identity) {}

bool Devstack::start(const Ports &ports) {
    // The && short-circuits, so if the backend cannot listen, the identity and Google servers are
    // never asked to listen.
    return m_backend.listenLoopback(ports.backend) && m_identity.listenLoopback(ports.identity) &&
           m_google.listenLoopback(ports.google);
}

Ports Devstack::ports() const {
    return Ports{m_backend.port(), m_identity.port(), m_google.port()};
}

} // namespace devstack
