#pragma once

#include "core/async/use_case.h"
#include "domain/user/user_repository.h"

#include <memory>

namespace corvane {

class GetCurrentUserUseCase final : public FutureUseCase<User> {
public:
    explicit GetCurrentUserUseCase(std::shared_ptr<UserRepository> repository)
        : m_repository(std::move(repository)) {}

    QCoro::Task<User> execute(NoParams = {}) override { co_return m_repository->user(); }

private:
    std::shared_ptr<UserRepository> m_repository;
};

} // namespace corvane
