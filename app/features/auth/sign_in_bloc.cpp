#include "sign_in_bloc.h"

#include "core/exceptions/app_exception.h"
#include "core/logging/log_categories.h"
#include "core_ui/popup_navigation.h"
#include "corvane_client/di/app_scopes.h"
#include "features/navigation/app_router.h"

namespace corvane {

SignInBloc::SignInBloc(std::shared_ptr<AppRouter> router, SignInLookup signInUseCase,
                       std::shared_ptr<AppScopes> scopes, QObject *parent)
    : QObject(parent), Bloc(SignInState{}), m_router(std::move(router)),
      m_signInUseCase(std::move(signInUseCase)), m_scopes(std::move(scopes)) {}

QCoro::Task<> SignInBloc::onEvent(SignInEvent event) {
    if (std::holds_alternative<GoBackToTryAgain>(event)) {
        // A flow still waiting for the browser goes on; it may still sign the user in.
        emitState(state().copyWith(false));
        co_return;
    }
    co_await signIn();
}

QCoro::Task<> SignInBloc::signIn() {
    emitState(state().copyWith(true));
    std::exception_ptr failure;
    try {
        co_await m_signInUseCase()->execute(NoParams{});
    } catch (...) {
        failure = std::current_exception();
    }
    // The page went while the flow ran, after an earlier flow had brought the signed-in pages: this end
    // must neither push a second auth scope nor put an error over those pages.
    if (isClosed())
        co_return;
    if (failure) {
        // The page keeps asking to finish in the browser until the user goes back.
        showFailure(failure);
        co_return;
    }
    m_scopes->pushAuth();
}

void SignInBloc::showFailure(std::exception_ptr failure) {
    std::optional<QString> message;
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &error) {
        message = error.message();
        // The class only: a message may carry an answer's body.
        qCWarning(lcAuth, "Sign-in failed: %s", error.className());
    } catch (const std::exception &error) {
        qCWarning(lcAuth, "Sign-in failed: %s", error.what());
    } catch (...) {
        qCWarning(lcAuth, "Sign-in failed");
    }
    try {
        popups::PopupNavigation::showError(*m_router, message);
    } catch (const std::exception &error) {
        qCWarning(lcAuth, "The sign-in failure cannot be shown: %s", error.what());
    }
}

} // namespace corvane
