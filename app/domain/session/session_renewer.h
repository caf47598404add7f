#pragma once

#include <QCoroTask>

namespace corvane {

// Renews the session while signed in, for callers whose request the backend refused.
class SessionRenewer {
public:
    virtual ~SessionRenewer() = default;
    // Asked after the backend refused the stored access token. True once a new pair is stored, so the
    // refused request may be sent once more; false when the session could not be renewed (the caller
    // reports its own failure; an ended session is ended by the renewer).
    virtual QCoro::Task<bool> renewRefusedSession() = 0;
};

} // namespace corvane
