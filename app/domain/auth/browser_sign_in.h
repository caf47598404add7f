#pragma once

#include "core/exceptions/corvane_error.h"

#include <QUrl>

namespace corvane {

// A sign-in the user ended before the browser answered. Not a failure to report: the page just goes
// back to its button.
class SignInCancelled : public CorvaneError {
public:
    SignInCancelled()
        : CorvaneError(QStringLiteral("The sign-in was cancelled before the browser answered.")) {}
};

// The browser step of a running sign-in, for a user whose browser did not open or who gives up.
class BrowserSignIn {
public:
    virtual ~BrowserSignIn() = default;
    // The authorization address the waiting flow opened; empty when no flow waits for the browser. It
    // carries the flow's state and nonce, so it goes to the clipboard when asked and nowhere else.
    virtual QUrl pendingAuthorizationUrl() const = 0;
    // Ends the waiting flow at once: its listener closes and the flow fails with SignInCancelled.
    // False when no flow waits.
    virtual bool cancelPendingSignIn() = 0;
    // Opens the waiting flow's page in the browser again, for a user who closed it. False when no
    // flow waits.
    virtual bool reopenPendingSignIn() = 0;
};

} // namespace corvane
