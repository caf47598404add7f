#pragma once

#include "core/async/bloc.h"
#include "domain/connection/observe_connection_data_use_case.h"
#include "features/general/connection_data_view_mapper.h"
#include "features/general/general_event.h"
#include "features/general/general_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace corvane {

class ConnectionStatusFeed;

// Follows the connection data for the General tab from its creation until it is closed. The home
// page owns it, so it keeps following while another tab is shown. Given the status feed, it also
// publishes there what it shows, for the views outside the window, and clears it when closed.
class GeneralBloc final : public QObject, public Bloc<GeneralEvent, GeneralState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen's bloc factory")
    Q_PROPERTY(bool hasData READ hasData NOTIFY stateUpdated FINAL)
    Q_PROPERTY(corvane::ConnectionDataView view READ view NOTIFY stateUpdated FINAL)

public:
    explicit GeneralBloc(std::shared_ptr<ObserveConnectionDataUseCase> observeConnectionData,
                         ConnectionStatusFeed *statusFeed = nullptr, QObject *parent = nullptr);

    bool hasData() const { return state().deviceConnectionData.has_value(); }
    ConnectionDataView view() const;
    bool isObserving() const { return m_subscription.isActive(); }

    // Stops following the connection data, then closes the bloc; it deletes itself once idle.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void stateUpdated();

protected:
    QCoro::Task<> onEvent(GeneralEvent event) override;
    void stateChanged() override;
    void released() override { deleteLater(); }

private:
    void logShownChange();
    void logWhyOfflineChange();

    std::shared_ptr<ObserveConnectionDataUseCase> m_observeConnectionData;
    ConnectionStatusFeed *m_statusFeed = nullptr;
    Subscription m_subscription;
    QString m_lastLogged;
    std::optional<QString> m_lastWhyOffline;
};

} // namespace corvane
