/*
 * Starts the sign-in through the repository. execute returns the repository's own task, so it
 * completes or fails exactly as signIn does, with no step of its own.
 */
#pragma once

#include "core/async/use_case.h"
#include "domain/auth/auth_repository.h"

#include <memory>

namespace corvane {

class SignInUseCase final : public FutureUseCase<void> {
public:
    explicit SignInUseCase(std::shared_ptr<AuthRepository> repository)
        : m_repository(std::move(repository)) {}

    QCoro::Task<> execute(NoParams = {}) override { return m_repository->signIn(); }

private:
    std::shared_ptr<AuthRepository> m_repository;
};

} // namespace corvane
