#pragma once

#include "core/async/use_case.h"
#include "domain/auth/auth_repository.h"

#include <memory>

namespace corvane {

// Asked once per start: whether the stored sign-in can be used.
class IsAuthorizedUseCase final : public FutureUseCase<bool> {
public:
    explicit IsAuthorizedUseCase(std::shared_ptr<AuthRepository> repository)
        : m_repository(std::move(repository)) {}

    QCoro::Task<bool> execute(NoParams = {}) override { return m_repository->isAuthorized(); }

private:
    std::shared_ptr<AuthRepository> m_repository;
};

} // namespace corvane
