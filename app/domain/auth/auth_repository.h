#pragma once

#include <QCoroTask>

namespace corvane {

// Signing the employee in and out, and whether a stored sign-in can be used at start-up.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    // The whole sign-in; every failure the user should read is an AppException.
    virtual QCoro::Task<> signIn() = 0;
    // A completed sign-in is stored and its session is usable; never fails (a failure answers false).
    virtual QCoro::Task<bool> isAuthorized() = 0;
    // Ends the session and empties the store. A logout asked for while one runs is ignored.
    virtual QCoro::Task<> logOut() = 0;
    // Empties the store without asking any server: for a session the servers no longer accept.
    virtual QCoro::Task<> forgetSession() = 0;
};

} // namespace corvane
