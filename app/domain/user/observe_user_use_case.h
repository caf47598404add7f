/*
 * Passes the repository's profile stream through unchanged. Whoever listens to it gets the current
 * profile first and then every later one, with nothing added here.
 */
#pragma once

#include "core/async/use_case.h"
#include "domain/user/user_repository.h"

#include <memory>

namespace corvane {

class ObserveUserUseCase final : public StreamUseCase<User> {
public:
    explicit ObserveUserUseCase(std::shared_ptr<UserRepository> repository)
        : m_repository(std::move(repository)) {}

    Stream<User> execute(NoParams = {}) override { return m_repository->userStream(); }

private:
    std::shared_ptr<UserRepository> m_repository;
};

} // namespace corvane
