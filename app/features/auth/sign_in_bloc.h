#pragma once

#include "core/async/bloc.h"
#include "core/async/use_case.h"
#include "features/auth/sign_in_event.h"
#include "features/auth/sign_in_state.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace corvane {

class AppRouter;
class AppScopes;
class BrowserSignIn;

using SignInLookup = std::function<std::shared_ptr<FutureUseCase<void>>()>;
// The browser step of the running flow; none when the sign-in has no such step.
using BrowserSignInLookup = std::function<std::shared_ptr<BrowserSignIn>()>;
// Puts a text on the system clipboard.
using CopyText = std::function<void(const QString &)>;
// Takes a text off the system clipboard, if the clipboard still holds that text.
using ForgetCopiedText = std::function<void(const QString &)>;

// Runs the sign-in flow for the sign-in page and reports its failures as error pop-ups.
class SignInBloc final : public QObject, public Bloc<SignInEvent, SignInState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen's bloc factory")
    Q_PROPERTY(bool isWaitingForBrowser READ isWaitingForBrowser NOTIFY stateUpdated FINAL)
    Q_PROPERTY(bool canCopySignInLink READ canCopySignInLink NOTIFY stateUpdated FINAL)

public:
    SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
               std::shared_ptr<AppScopes> scopes, QObject *parent = nullptr);
    SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
               std::shared_ptr<AppScopes> scopes, BrowserSignInLookup browserSignIn, CopyText copyText,
               QObject *parent = nullptr);
    SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
               std::shared_ptr<AppScopes> scopes, BrowserSignInLookup browserSignIn, CopyText copyText,
               ForgetCopiedText forgetCopiedText, QObject *parent = nullptr);

    bool isWaitingForBrowser() const { return state().isWaitingForBrowser; }
    // The page asks to finish in the browser and its flow still listens for the browser's answer.
    bool canCopySignInLink() const { return state().isWaitingForBrowser && state().isFlowRunning; }

    // The view's events, through SignInEventHelper.
    Q_INVOKABLE void signInAction();
    Q_INVOKABLE void goBackToTryAgain();
    // For a browser that did not open: the running flow's address goes to the clipboard, until the flow
    // ends. False when no flow waits for the browser.
    Q_INVOKABLE bool copySignInLink();
    // Ends the running flow without an error and goes back to the button at once.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void close() { Bloc::close(); }

Q_SIGNALS:
    void stateUpdated();

protected:
    QCoro::Task<> onEvent(SignInEvent event) override;
    void stateChanged() override { Q_EMIT stateUpdated(); }
    void released() override { deleteLater(); }

private:
    QCoro::Task<> signIn();
    void bringBackRunningFlow();
    void showFailure(std::exception_ptr failure);
    std::shared_ptr<BrowserSignIn> browserSignIn() const;

    std::shared_ptr<AppRouter> m_router;
    SignInLookup m_signInUseCase;
    std::shared_ptr<AppScopes> m_scopes;
    BrowserSignInLookup m_browserSignIn;
    CopyText m_copyText;
    ForgetCopiedText m_forgetCopiedText;
    // The running flow's address, while it is on the clipboard.
    QString m_copiedLink;
    // One flow at a time: pressing the button again brings the running one back.
    bool m_flowRunning = false;
};

// Adds the view's events to a SignInBloc.
namespace SignInEventHelper {
// Starts the sign-in, or brings back the one running (its browser page opens again).
inline void signInAction(Bloc<SignInEvent, SignInState> &bloc) {
    bloc.add(SignIn{});
}
inline void goBackToTryAgain(Bloc<SignInEvent, SignInState> &bloc) {
    bloc.add(GoBackToTryAgain{});
}
} // namespace SignInEventHelper

} // namespace corvane
