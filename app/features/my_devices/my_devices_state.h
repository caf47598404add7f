#pragma once

#include "domain/device/device.h"

#include <QList>
#include <optional>

namespace corvane {

// No equality on purpose: every emitted state reaches the views, which end their loading on it.
struct MyDevicesState {
    bool isLoading = true;
    QList<Device> devices;
    // The last fetch failed.
    bool hasError = false;

    MyDevicesState copyWith(bool loading, std::optional<QList<Device>> newDevices = std::nullopt,
                            std::optional<bool> failed = std::nullopt) const {
        return MyDevicesState{.isLoading = loading,
                              .devices = newDevices ? std::move(*newDevices) : devices,
                              .hasError = failed.value_or(hasError)};
    }
};

} // namespace corvane
