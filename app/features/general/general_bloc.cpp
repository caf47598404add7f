#include "general_bloc.h"

#include "core/logging/log_categories.h"
#include "features/general/connection_status_feed.h"

namespace corvane {

GeneralBloc::GeneralBloc(std::shared_ptr<ObserveConnectionDataUseCase> observeConnectionData,
                         ConnectionStatusFeed *statusFeed, QObject *parent)
    : QObject(parent), Bloc(GeneralState{}), m_observeConnectionData(std::move(observeConnectionData)),
      m_statusFeed(statusFeed) {
    // Signed in before the first record: until it comes, the connection is still being made.
    if (m_statusFeed)
        m_statusFeed->setSignedIn(true);
    m_subscription =
        m_observeConnectionData->execute(NoParams{}).listen([this](const DeviceConnectionData &data) {
            add(UpdateDeviceConnectionData{.deviceConnectionData = data});
        });
}

ConnectionDataView GeneralBloc::view() const {
    const auto &data = state().deviceConnectionData;
    return data ? ConnectionDataView(*data) : ConnectionDataView();
}

void GeneralBloc::close() {
    m_subscription.cancel();
    // The page is gone (signed out): nothing is known any more.
    if (m_statusFeed && !isClosed())
        m_statusFeed->clear();
    Bloc::close();
}

void GeneralBloc::stateChanged() {
    if (m_statusFeed)
        m_statusFeed->setView(view());
    Q_EMIT stateUpdated();
}

QCoro::Task<> GeneralBloc::onEvent(GeneralEvent event) {
    const auto &update = std::get<UpdateDeviceConnectionData>(event);
    emitState(GeneralState{.deviceConnectionData = update.deviceConnectionData});
    logShownChange();
    logWhyOfflineChange();
    co_return;
}

void GeneralBloc::logShownChange() {
    // Every pushed message passes here: build no text for a line nobody reads.
    if (!lcBloc().isDebugEnabled())
        return;
    // The backend repeats the device status; only a change of what the tab shows is worth a line.
    const ConnectionDataView shown = view();
    const auto orNone = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("none") : text;
    };
    const QString line = QStringLiteral("General tab: %1, ip %2, location %3, flag %4")
                             .arg(shown.statusKey(), orNone(shown.ip().toString()),
                                  orNone(shown.location().toString()), orNone(shown.flagCode()));
    if (line == m_lastLogged)
        return;
    m_lastLogged = line;
    qCDebug(lcBloc).noquote() << line;
}

void GeneralBloc::logWhyOfflineChange() {
    if (!lcBloc().isDebugEnabled())
        return;
    const QString key = view().whyOfflineKey();
    if (m_lastWhyOffline == key)
        return;
    m_lastWhyOffline = key;
    qCDebug(lcBloc).noquote() << QStringLiteral("General tab, why offline: ") +
                                     (key.isEmpty() ? QStringLiteral("none") : key);
}

} // namespace corvane
