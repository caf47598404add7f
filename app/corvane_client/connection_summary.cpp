/*
 * Reduces the page's connection view to a summary of plain values and republishes it on change.
 * The feed recomputes the summary on every viewChanged and emits changed only when some field
 * differs.
 */
#include "connection_summary.h"

#include "app_theme/app_theme.h"
#include "features/general/connection_status_feed.h"

namespace corvane {

ConnectionSummary ConnectionSummary::of(const ConnectionDataView &view, bool signedIn) {
    const auto *colors = theme::AppTheme::sharedThemeInUse()->colors();
    // Signed out takes precedence over whatever the view holds.
    if (!signedIn)
        return {.state = ConnectionState::signedOut, .color = colors->error()};
    // With no valid record yet, the summary is connecting, in the pending colour.
    if (!view.isValid())
        return {.state = ConnectionState::connecting,
                .statusKey = QStringLiteral("generalScreen.connectingToTheServer"),
                .color = colors->pending()};
    ConnectionState state = ConnectionState::connected;
    const QString stateKey = view.stateKey();
    // Any state key other than offline or connecting counts as connected.
    if (stateKey == QLatin1String("generalScreen.state.offline"))
        state = ConnectionState::offline;
    else if (stateKey == QLatin1String("generalScreen.state.connecting"))
        state = ConnectionState::connecting;
    return {.state = state,
            .statusKey = view.statusKey(),
            .whyOfflineKey = view.whyOfflineKey(),
            .color = view.ringColorIn(colors),
            .ip = view.ip().isNull() ? QString() : view.ip().toString(),
            .location = view.location().isNull() ? QString() : view.location().toString()};
}

ConnectionSummaryFeed::ConnectionSummaryFeed(const ConnectionStatusFeed &feed, QObject *parent)
    : QObject(parent), m_feed(feed) {
    connect(&feed, &ConnectionStatusFeed::viewChanged, this, &ConnectionSummaryFeed::follow);
    // Computed once at construction so summary() is current before the first signal.
    follow();
}

void ConnectionSummaryFeed::follow() {
    ConnectionSummary next = ConnectionSummary::of(m_feed.view(), m_feed.signedIn());
    // The defaulted comparison covers every field, colour included.
    if (next == m_summary)
        return;
    m_summary = std::move(next);
    Q_EMIT changed();
}

} // namespace corvane
