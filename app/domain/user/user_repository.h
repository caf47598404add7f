#pragma once

#include "core/async/stream.h"
#include "domain/user/user.h"

namespace corvane {

// The signed-in employee's profile for the life of the auth scope.
class UserRepository {
public:
    virtual ~UserRepository() = default;

    virtual User user() const = 0;
    // Gives the current profile at once to each new listener, then every later one.
    virtual Stream<User> userStream() const = 0;
};

} // namespace corvane
