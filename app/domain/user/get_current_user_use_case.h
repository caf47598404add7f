#pragma once

#include "domain/user/user_repository.h"

#include <memory>

namespace corvane {

// The stored profile, read at once: a page that shows it has it from its first frame.
class GetCurrentUserUseCase final {
public:
    explicit GetCurrentUserUseCase(std::shared_ptr<UserRepository> repository)
        : m_repository(std::move(repository)) {}

    User execute() const { return m_repository->user(); }

private:
    std::shared_ptr<UserRepository> m_repository;
};

} // namespace corvane
