#pragma once

#include "data/shared_preferences/shared_preferences_provider.h"
#include "domain/user/user_repository.h"

#include <memory>

namespace corvane {

// Seeded from the stored profile when the auth scope builds it; the next sign-in builds a new one.
class UserRepositoryImpl final : public UserRepository {
public:
    // Raises CorvaneError when no profile is stored (the auth scope exists only after a sign-in stored
    // one), or the stored profile's decoding failure.
    explicit UserRepositoryImpl(std::shared_ptr<SharedPreferencesProvider> preferences);

    User user() const override { return *m_user.value(); }
    Stream<User> userStream() const override { return m_user.stream(); }

private:
    static User storedUser(const SharedPreferencesProvider &preferences);

    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    LatestValueController<User> m_user;
};

} // namespace corvane
