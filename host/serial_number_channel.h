#pragma once

#include "core/platform/method_channel.h"

#include <QString>
#include <functional>
#include <optional>

namespace corvane::host {

// The hardware serial number as the platform stores it, or nothing when the platform has none.
using SerialNumberReader = std::function<std::optional<QString>()>;

// The host's own channel "getSerialNumber": answers the computer's hardware serial number.
class SerialNumberChannel {
public:
    static constexpr auto kChannel = "getSerialNumber";
    static constexpr auto kMethod = "getSerialNumber";
    static constexpr auto kDmiSerialPath = "/sys/class/dmi/id/product_serial";

    SerialNumberChannel() = delete;

    // Installs the handler on `channels` for as long as the registry lives. `developmentSerialNumber`
    // (empty for none) is answered only when `readSerialNumber` finds no serial number.
    static void create(MethodChannelRegistry &channels, SerialNumberReader readSerialNumber,
                       QString developmentSerialNumber = {});

    // The call handler that create() installs; it keeps no state between calls.
    static MethodChannelRegistry::Handler handler(SerialNumberReader readSerialNumber,
                                                  QString developmentSerialNumber);

    // This computer's serial number: the I/O registry on macOS, DMI on Linux.
    static std::optional<QString> platformSerialNumber();

    // The DMI serial at `path`. Nothing when it cannot be read (it needs root) or is blank, as
    // firmware of VMs and self-built PCs often leaves it.
    static std::optional<QString> dmiSerialNumber(const QString &path);
};

} // namespace corvane::host
