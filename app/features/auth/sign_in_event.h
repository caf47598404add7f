/*
 * Sign-in page events: start signing in, or go back to try again.
 */
#pragma once

#include <variant>

namespace corvane {

struct SignIn {};
struct GoBackToTryAgain {};
using SignInEvent = std::variant<SignIn, GoBackToTryAgain>;

} // namespace corvane
