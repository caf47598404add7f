#pragma once

#include "domain/auth/browser_sign_in.h"
#include "gate.h"
#include "screen_fixture.h"

#include <QUrl>

namespace corvane::testing {

// The browser step of a sign-in flow: it offers `link` while the flow runs. With `gate` set (the gate
// the flow waits behind), a cancel ends the flow the way the Google component does, with
// SignInCancelled; without one, there is nothing it can cancel.
class FakeBrowserSignIn final : public BrowserSignIn {
public:
    FakeUseCase<void> *flow = nullptr;
    Gate *gate = nullptr;
    QUrl link{QStringLiteral("http://127.0.0.1:47082/o/oauth2/v2/auth")};
    int cancels = 0;

    bool flowRunning() const { return flow->started > flow->finished; }

    QUrl pendingAuthorizationUrl() const override { return flowRunning() ? link : QUrl(); }
    bool reopenPendingSignIn() override { return flowRunning(); }
    bool cancelPendingSignIn() override {
        ++cancels;
        if (!gate)
            return false;
        flow->raise = [] {
            throw SignInCancelled();
        };
        gate->open();
        return true;
    }
};

} // namespace corvane::testing
