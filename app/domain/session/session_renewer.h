#pragma once

#include <QCoroTask>

namespace corvane {

// Renews the session while signed in, for callers whose request the backend refused.
class SessionRenewer {
public:
    virtual ~SessionRenewer() = default;
    // Counts the pairs stored while signed in: read before a request, it tells whether the request
    // went out with the pair stored now or with one replaced since.
    virtual quint64 sessionGeneration() const = 0;
    // Asked after the backend refused a request sent with the pair of `refusedGeneration`. True when
    // the request may be sent once more: a newer pair is stored (renewed now, or already since the
    // request went out). False when the session could not be renewed now (the caller reports its own
    // failure; an ended session is ended by the renewer), or when a renewed pair was refused too and
    // the next renewal waits its turn.
    virtual QCoro::Task<bool> renewRefusedSession(quint64 refusedGeneration) = 0;
};

} // namespace corvane
