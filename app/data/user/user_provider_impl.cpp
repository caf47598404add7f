/*
 * Fetches the current employee through the backend's me call and maps it to a User.
 */
#include "user_provider_impl.h"

#include "data/user/user_mapper.h"

namespace corvane {

QCoro::Task<User> UserProviderImpl::fetchUser() {
    co_return UserMapper::fromEntity(co_await m_serverPod->me());
}

} // namespace corvane
