#pragma once

#include "core/async/use_case.h"
#include "domain/device/device_repository.h"

#include <memory>
#include <optional>

namespace corvane {

// This computer's serial number, to pick its row out of the device list. Never fails: an unreadable
// serial number only means that no row is marked.
class GetThisComputerSerialNumberUseCase final : public FutureUseCase<std::optional<QString>> {
public:
    explicit GetThisComputerSerialNumberUseCase(std::shared_ptr<DeviceRepository> repository)
        : m_repository(std::move(repository)) {}

    QCoro::Task<std::optional<QString>> execute(NoParams = {}) override {
        return m_repository->thisComputerSerialNumber();
    }

private:
    std::shared_ptr<DeviceRepository> m_repository;
};

} // namespace corvane
