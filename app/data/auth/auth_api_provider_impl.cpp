#include "auth_api_provider_impl.h"

namespace corvane {

QCoro::Task<std::optional<GoogleAccount>> AuthApiProviderImpl::signIn() {
    // A sign-in always starts from a signed-out client, so the user chooses the account anew.
    co_await m_google->signOut();
    co_return co_await m_google->signIn();
}

QCoro::Task<GoogleAuthentication> AuthApiProviderImpl::authentication(GoogleAccount account) {
    return m_google->authentication(std::move(account));
}

QCoro::Task<> AuthApiProviderImpl::logOut() {
    return m_google->signOut();
}

} // namespace corvane
