#include "general_bloc.h"

namespace corvane {

GeneralBloc::GeneralBloc(std::shared_ptr<ObserveConnectionDataUseCase> observeConnectionData, QObject *parent)
    : QObject(parent), Bloc(GeneralState{}), m_observeConnectionData(std::move(observeConnectionData)) {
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
    Bloc::close();
}

QCoro::Task<> GeneralBloc::onEvent(GeneralEvent event) {
    const auto &update = std::get<UpdateDeviceConnectionData>(event);
    emitState(GeneralState{.deviceConnectionData = update.deviceConnectionData});
    co_return;
}

} // namespace corvane
