/*
 * Runs the My devices tab. The constructor adds a first LoadData and, when a reader is given,
 * reads this computer's serial number on its own detached task. A Refresh emits a loading state
 * and adds LoadData. LoadData fetches, then emits either the list or an empty list with the error
 * flag and shows a pop-up. Each emitted state goes through stateChanged into the one
 * DeviceListModel.
 */
#include "my_devices_bloc.h"

#include "core/async/detached_task.h"
#include "core/exceptions/app_exception.h"
#include "core/logging/log_categories.h"
#include "core_ui/popup_navigation.h"
#include "features/my_devices/my_devices_helper.h"
#include "features/navigation/app_router.h"

#include <QPointer>

namespace corvane {

MyDevicesBloc::MyDevicesBloc(std::shared_ptr<FetchDevices> fetchDevices, std::shared_ptr<AppRouter> router,
                             std::shared_ptr<GetThisComputerSerialNumber> thisComputer, QObject *parent)
    : QObject(parent), Bloc(MyDevicesState{}), m_fetchDevices(std::move(fetchDevices)),
      m_router(std::move(router)) {
    add(LoadData{});
    // Beside the list rather than before it: the list must not wait for the host.
    if (thisComputer)
        runDetached(readThisComputerSerialNumber(std::move(thisComputer)), lcDevices(),
                    QStringLiteral("Reading this computer's serial number"));
}

QCoro::Task<>
MyDevicesBloc::readThisComputerSerialNumber(std::shared_ptr<GetThisComputerSerialNumber> thisComputer) {
    // The QPointer reads null if the bloc is deleted during the await, so nothing after it touches
    // freed members.
    const QPointer<MyDevicesBloc> self(this);
    std::optional<QString> serialNumber;
    try {
        serialNumber = co_await thisComputer->execute(NoParams{});
    } catch (const std::exception &error) {
        qCInfo(lcDevices, "This computer's serial number is unknown: %s", error.what());
    } catch (...) {
        qCInfo(lcDevices, "This computer's serial number is unknown");
    }
    // A failed read, no value or only blanks leave the serial number empty: "  " trims to empty
    // and returns.
    if (!self || !serialNumber || serialNumber->trimmed().isEmpty())
        co_return;
    m_thisComputerSerialNumber = serialNumber->trimmed();
    m_devices->setThisComputerSerialNumber(m_thisComputerSerialNumber);
    Q_EMIT thisComputerChanged();
}

void MyDevicesBloc::refresh() {
    MyDevicesHelper::refresh(*this);
}

QCoro::Task<> MyDevicesBloc::onEvent(MyDevicesEvent event) {
    if (std::holds_alternative<Refresh>(event)) {
        // The list and the error flag stay until the new fetch ends.
        emitState(state().copyWith(true));
        add(LoadData{});
        co_return;
    }
    // The variant's other alternative, LoadData, fetches.
    co_await loadData();
}

QCoro::Task<> MyDevicesBloc::loadData() {
    std::optional<QList<Device>> devices;
    std::exception_ptr failure;
    try {
        devices = co_await m_fetchDevices->execute(NoParams{});
    } catch (...) {
        // Kept so the pop-up gets the exception after the error state is emitted.
        failure = std::current_exception();
    }
    if (devices) {
        emitState(state().copyWith(false, std::move(*devices), false));
        co_return;
    }
    // The tab went while the list was fetched: nobody is left to read the failure.
    if (isClosed())
        co_return;
    // A failure drops the last list rather than showing it stale.
    emitState(state().copyWith(false, QList<Device>{}, true));
    showFailure(failure);
}

void MyDevicesBloc::stateChanged() {
    // The model skips a list it already shares, so a Refresh's loading state, which copies the old
    // list, keeps the rows on screen.
    m_devices->setDevices(state().devices);
    Q_EMIT stateUpdated();
}

void MyDevicesBloc::showFailure(std::exception_ptr failure) {
    popups::PopupNavigation::showFailure(*m_router, std::move(failure), lcDevices(),
                                         "The device list could not be fetched");
}

} // namespace corvane
