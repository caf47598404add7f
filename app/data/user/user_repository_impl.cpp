/*
 * Builds the repository's latest-value holder from the profile stored in preferences, and refuses
 * construction when none is stored.
 */
#include "user_repository_impl.h"

namespace corvane {

UserRepositoryImpl::UserRepositoryImpl(std::shared_ptr<SharedPreferencesProvider> preferences)
    : m_preferences(std::move(preferences)), m_user(storedUser(*m_preferences)) {}

User UserRepositoryImpl::storedUser(const SharedPreferencesProvider &preferences) {
    std::optional<User> user = preferences.getUser();
    if (!user)
        throw CorvaneError(QStringLiteral("No signed-in user is stored"));
    return std::move(*user);
}

} // namespace corvane
