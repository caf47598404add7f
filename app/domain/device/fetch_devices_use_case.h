/*
 * Fetches the device list by returning the repository's task as it is. Each execute asks the
 * backend anew, and its failures reach the caller unchanged.
 */
#pragma once

#include "core/async/use_case.h"
#include "domain/device/device_repository.h"

#include <memory>

namespace corvane {

class FetchDevicesUseCase final : public FutureUseCase<QList<Device>> {
public:
    explicit FetchDevicesUseCase(std::shared_ptr<DeviceRepository> repository)
        : m_repository(std::move(repository)) {}

    QCoro::Task<QList<Device>> execute(NoParams = {}) override { return m_repository->fetchDevices(); }

private:
    std::shared_ptr<DeviceRepository> m_repository;
};

} // namespace corvane
