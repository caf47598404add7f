#include "sign_in_bloc.h"

#include "core/di/app_scopes.h"
#include "core/exceptions/app_exception.h"
#include "core/logging/log_categories.h"
#include "core_ui/clipboard.h"
#include "core_ui/popup_navigation.h"
#include "domain/auth/browser_sign_in.h"
#include "features/navigation/app_router.h"

namespace corvane {

namespace {
bool isCancellation(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SignInCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

SignInBloc::SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
                       std::shared_ptr<AppScopes> scopes, QObject *parent)
    : SignInBloc(std::move(router), std::move(signInUseCase), std::move(scopes), {}, {}, parent) {}

SignInBloc::SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
                       std::shared_ptr<AppScopes> scopes, BrowserSignInLookup browserSignIn,
                       CopyText copyText, QObject *parent)
    : SignInBloc(std::move(router), std::move(signInUseCase), std::move(scopes), std::move(browserSignIn),
                 std::move(copyText), clearClipboardIfHolds, parent) {}

SignInBloc::SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
                       std::shared_ptr<AppScopes> scopes, BrowserSignInLookup browserSignIn,
                       CopyText copyText, ForgetCopiedText forgetCopiedText, QObject *parent)
    : QObject(parent), Bloc(SignInState{}), m_router(std::move(router)),
      m_signInUseCase(std::move(signInUseCase)), m_scopes(std::move(scopes)),
      m_browserSignIn(std::move(browserSignIn)), m_copyText(std::move(copyText)),
      m_forgetCopiedText(std::move(forgetCopiedText)) {}

void SignInBloc::signInAction() {
    SignInEventHelper::signInAction(*this);
}

void SignInBloc::goBackToTryAgain() {
    SignInEventHelper::goBackToTryAgain(*this);
}

QCoro::Task<> SignInBloc::onEvent(SignInEvent event) {
    if (std::holds_alternative<GoBackToTryAgain>(event)) {
        // A flow still waiting for the browser goes on; it may still sign the user in.
        emitState(state().copyWith(false));
        co_return;
    }
    if (m_flowRunning) {
        bringBackRunningFlow();
        co_return;
    }
    co_await signIn();
}

void SignInBloc::bringBackRunningFlow() {
    // A second flow would start by signing out of Google, wiping what this one has stored, and the
    // page's Cancel and Copy would act on a flow it no longer shows.
    emitState(state().copyWith(true));
    const std::shared_ptr<BrowserSignIn> browser = browserSignIn();
    if (browser && browser->reopenPendingSignIn())
        qCInfo(lcAuth, "Sign-in pressed again: the running sign-in's page is opened again");
    else
        qCInfo(lcAuth, "Sign-in pressed again: the running sign-in is past the browser");
}

std::shared_ptr<BrowserSignIn> SignInBloc::browserSignIn() const {
    if (!m_browserSignIn)
        return nullptr;
    try {
        return m_browserSignIn();
    } catch (const std::exception &error) {
        qCWarning(lcAuth, "The browser step of the sign-in cannot be reached: %s", error.what());
        return nullptr;
    }
}

bool SignInBloc::copySignInLink() {
    const std::shared_ptr<BrowserSignIn> browser = browserSignIn();
    const QUrl url = browser ? browser->pendingAuthorizationUrl() : QUrl();
    if (url.isEmpty() || !m_copyText) {
        qCInfo(lcAuth, "No sign-in link to copy: no sign-in waits for the browser");
        return false;
    }
    // The address holds the flow's state and nonce: only the clipboard gets it.
    m_copiedLink = url.toString(QUrl::FullyEncoded);
    m_copyText(m_copiedLink);
    qCInfo(lcAuth, "Sign-in link copied to the clipboard");
    return true;
}

void SignInBloc::cancelSignIn() {
    // Back at the button at once; the flow ends quietly (SignInCancelled) a moment later.
    emitState(state().copyWith(false));
    const std::shared_ptr<BrowserSignIn> browser = browserSignIn();
    if (!browser || !browser->cancelPendingSignIn())
        qCInfo(lcAuth, "Sign-in cancel: no sign-in waits for the browser");
}

QCoro::Task<> SignInBloc::signIn() {
    emitState(state().copyWith(true, true));
    m_flowRunning = true;
    std::exception_ptr failure;
    try {
        co_await m_signInUseCase()->execute(NoParams{});
    } catch (...) {
        failure = std::current_exception();
    }
    m_flowRunning = false;
    emitState(state().copyWith(std::nullopt, false));
    // The link is of no use once its flow has ended, and it carries the flow's state and nonce.
    if (!m_copiedLink.isEmpty() && m_forgetCopiedText)
        m_forgetCopiedText(m_copiedLink);
    m_copiedLink.clear();
    // The page went while the flow ran, after an earlier flow had brought the signed-in pages: this end
    // must neither push a second auth scope nor put an error over those pages.
    if (isClosed())
        co_return;
    if (failure && isCancellation(failure)) {
        // The user ended it: no error to show, and the page is back at its button already.
        qCInfo(lcAuth, "Sign-in cancelled");
        co_return;
    }
    if (failure) {
        // The page keeps asking to finish in the browser until the user goes back.
        showFailure(failure);
        co_return;
    }
    m_scopes->pushAuth();
}

void SignInBloc::showFailure(std::exception_ptr failure) {
    popups::PopupNavigation::showFailure(*m_router, std::move(failure), lcAuth(), "Sign-in failed",
                                         QStringLiteral("Sign-in"));
}

} // namespace corvane
