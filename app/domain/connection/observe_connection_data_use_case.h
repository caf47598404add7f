/*
 * Passes the repository's connection stream to the caller unchanged. Each execute call asks the
 * repository again, so two callers get two separate combined streams rather than one shared
 * stream.
 */
#pragma once

#include "core/async/use_case.h"
#include "domain/connection/connection_repository.h"

#include <memory>

namespace corvane {

class ObserveConnectionDataUseCase final : public StreamUseCase<DeviceConnectionData> {
public:
    explicit ObserveConnectionDataUseCase(std::shared_ptr<ConnectionRepository> repository)
        : m_repository(std::move(repository)) {}

    Stream<DeviceConnectionData> execute(NoParams = {}) override {
        return m_repository->observeConnectionData();
    }

private:
    std::shared_ptr<ConnectionRepository> m_repository;
};

} // namespace corvane
