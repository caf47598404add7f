/*
 * Fetches the user's devices from the server pod and maps each record to a domain Device, keeping
 * the backend's order.
 */
#include "device_provider_impl.h"

#include "data/device/device_mapper.h"

#include <algorithm>
#include <iterator>

namespace corvane {

namespace {
// Reserving first avoids reallocation while the back inserter appends; an empty list gives an
// empty result.
QList<Device> mapped(const QList<backend::devices::UserDevice> &devices) {
    QList<Device> result;
    result.reserve(devices.size());
    std::transform(devices.begin(), devices.end(), std::back_inserter(result), &DeviceMapper::fromEntity);
    return result;
}
} // namespace

QCoro::Task<QList<Device>> DeviceProviderImpl::fetchDevices() {
    co_return mapped(co_await m_serverPod->myDevices());
}

} // namespace corvane
