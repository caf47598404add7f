/*
 * Implements the auth API by forwarding each call to one shared GoogleSignInProvider, which the
 * constructor takes and keeps for the object's lifetime.
 */
#pragma once

#include "data/auth/auth_api_provider.h"

#include <memory>

namespace corvane {

class AuthApiProviderImpl final : public AuthApiProvider {
public:
    explicit AuthApiProviderImpl(std::shared_ptr<GoogleSignInProvider> google)
        : m_google(std::move(google)) {}

    QCoro::Task<std::optional<GoogleAccount>> signIn() override;
    QCoro::Task<GoogleAuthentication> authentication(GoogleAccount account) override;
    QCoro::Task<> logOut() override;

private:
    std::shared_ptr<GoogleSignInProvider> m_google;
};

} // namespace corvane
