#pragma once

#include "core/exceptions/corvane_error.h"

namespace corvane {

// A Google sign-in that did not end with an account: time-out, refused redirect, browser or profile
// failure. Its message is meant for the user and never holds a token.
class GoogleSignInError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

} // namespace corvane
