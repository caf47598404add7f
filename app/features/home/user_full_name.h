#pragma once

#include "domain/user/user.h"

namespace corvane::UserFullName {

// First and last name joined by one blank, untrimmed: an empty last name leaves the blank.
inline QString fullName(const User &user) {
    return user.firstName() + QLatin1Char(' ') + user.lastName();
}

} // namespace corvane::UserFullName
