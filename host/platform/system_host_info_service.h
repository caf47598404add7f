#pragma once

#include "core/platform/host_info_service.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace corvane::host {

// The facts of the computer this host runs on, read anew on every call.
class SystemHostInfoService final : public HostInfoService {
public:
    QCoro::Task<HostDeviceFacts> deviceFacts() override;

    // This platform's facts: macOS names its own; Linux reads DMI and the machine id.
    static HostDeviceFacts currentFacts();

    // Where the Linux facts come from; tests point them at fixtures.
    struct LinuxSources {
        QString productNamePath;
        std::function<QString()> hostName;
        std::function<QByteArray()> machineId;
        std::function<QString()> osRelease;
    };
    static LinuxSources systemLinuxSources();
    static HostDeviceFacts linuxFacts(const LinuxSources &sources);

    // The model stand-in when DMI names no product (unreadable, or blank in some VMs).
    static constexpr auto kLinuxModelFallback = "Linux PC";
};

} // namespace corvane::host
