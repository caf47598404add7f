/*
 * Stores the last connection view and signed-in flag; both setters ignore equal values and share
 * viewChanged, and clear emits only when something was set.
 */
#include "connection_status_feed.h"

namespace corvane {

void ConnectionStatusFeed::setView(const ConnectionDataView &view) {
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

void ConnectionStatusFeed::setSignedIn(bool signedIn) {
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT viewChanged();
}

void ConnectionStatusFeed::clear() {
    if (!m_signedIn && !m_view.isValid())
        return;
    m_signedIn = false;
    m_view = ConnectionDataView();
    Q_EMIT viewChanged();
}

} // namespace corvane
