#pragma once

#include "core/async/bloc.h"
#include "core/async/use_case.h"
#include "features/my_devices/device_list_model.h"
#include "features/my_devices/my_devices_event.h"
#include "features/my_devices/my_devices_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace corvane {

class AppRouter;

using FetchDevices = FutureUseCase<QList<Device>>;
using GetThisComputerSerialNumber = FutureUseCase<std::optional<QString>>;

// The My devices tab: fetches the list once when built and again on each refresh; a failed fetch
// shows the error page and one error pop-up.
class MyDevicesBloc final : public QObject, public Bloc<MyDevicesEvent, MyDevicesState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen's bloc factory")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateUpdated FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateUpdated FINAL)
    // The shown list, in the backend's order; the same model for the bloc's whole life.
    Q_PROPERTY(corvane::DeviceListModel *devices READ devices CONSTANT FINAL)
    // Empty until known, and for good when it cannot be read.
    Q_PROPERTY(
        QString thisComputerSerialNumber READ thisComputerSerialNumber NOTIFY thisComputerChanged FINAL)

public:
    // Without `thisComputer` no row is marked.
    MyDevicesBloc(std::shared_ptr<FetchDevices> fetchDevices, std::shared_ptr<AppRouter> router,
                  std::shared_ptr<GetThisComputerSerialNumber> thisComputer = nullptr,
                  QObject *parent = nullptr);

    bool isLoading() const { return state().isLoading; }
    bool hasError() const { return state().hasError; }
    DeviceListModel *devices() const { return m_devices; }
    QString thisComputerSerialNumber() const { return m_thisComputerSerialNumber; }

    // The error and empty pages' button: see MyDevicesHelper::refresh.
    Q_INVOKABLE void refresh();
    // The tab leaves: no state changes any more, and the bloc goes once its fetch is done.
    Q_INVOKABLE void close() { Bloc::close(); }

Q_SIGNALS:
    void stateUpdated();
    void thisComputerChanged();

protected:
    QCoro::Task<> onEvent(MyDevicesEvent event) override;
    void stateChanged() override;
    void released() override { deleteLater(); }

private:
    QCoro::Task<> loadData();
    void showFailure(std::exception_ptr failure);
    QCoro::Task<> readThisComputerSerialNumber(std::shared_ptr<GetThisComputerSerialNumber> thisComputer);

    std::shared_ptr<FetchDevices> m_fetchDevices;
    std::shared_ptr<AppRouter> m_router;
    DeviceListModel *m_devices = new DeviceListModel(this);
    QString m_thisComputerSerialNumber;
};

} // namespace corvane
