#pragma once

#include "core/platform/connectivity_service.h"

namespace corvane::testing {

// A connectivity source the test switches by hand.
class FakeConnectivityService final : public ConnectivityService {
    Q_OBJECT

public:
    explicit FakeConnectivityService(ConnectivityKind initial = ConnectivityKind::none) : m_kind(initial) {}

    ConnectivityKind current() const override {
        ++m_asked;
        return m_kind;
    }
    // Reports the change, as the platform does, even when the kind is the same.
    void set(ConnectivityKind kind) {
        m_kind = kind;
        Q_EMIT changed(kind);
    }
    int timesAsked() const { return m_asked; }

private:
    ConnectivityKind m_kind;
    mutable int m_asked = 0;
};

} // namespace corvane::testing
