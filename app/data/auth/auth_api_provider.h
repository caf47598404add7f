#pragma once

#include "domain/auth/google_sign_in_provider.h"

#include <QCoroTask>
#include <optional>

namespace corvane {

// The Google side of signing in and out.
class AuthApiProvider {
public:
    virtual ~AuthApiProvider() = default;

    // Signs out of Google first, then signs in; the chosen account, or none.
    virtual QCoro::Task<std::optional<GoogleAccount>> signIn() = 0;
    // The account's tokens.
    virtual QCoro::Task<GoogleAuthentication> authentication(GoogleAccount account) = 0;
    // Signs out of Google, which empties the persistent store.
    virtual QCoro::Task<> logOut() = 0;
};

} // namespace corvane
