/*
 * Holds the home page's user, side-bar flag and tab index, starting from the stored user and then
 * following the user stream. View calls become events through HomeHelper. onEvent copies the state
 * with the one changed field and emits it. LogOut instead awaits the logout use case and leaves
 * the state as it is.
 */
#include "home_bloc.h"

#include "core/logging/log_categories.h"
#include "domain/user/get_current_user_use_case.h"
#include "domain/user/observe_user_use_case.h"
#include "features/home/ui_kit_user_mapper.h"
#include "features/navigation/app_router.h"

namespace corvane {

HomeBloc::HomeBloc(std::shared_ptr<GetCurrentUserUseCase> currentUser,
                   std::shared_ptr<ObserveUserUseCase> observeUser,
                   std::shared_ptr<FutureUseCase<void>> logOut, std::shared_ptr<AppRouter> router,
                   QObject *parent)
    : QObject(parent), Bloc(HomeState{.user = currentUser->execute()}), m_logOut(std::move(logOut)),
      m_router(std::move(router)) {
    // Each user the stream sends becomes an UpdateUserData event, so user changes pass through
    // onEvent like the view's events.
    m_userSubscription =
        observeUser->execute().listen([this](const User &user) { add(UpdateUserData{user}); });
}

QString HomeBloc::userName() const {
    return UiKitUserMapper::userToUlKit(state().user).name();
}

bool HomeBloc::hasJobTitle() const {
    return state().user.jobTitle().has_value();
}

QString HomeBloc::jobTitle() const {
    return state().user.jobTitle().value_or(QString());
}

QString HomeBloc::pictureUrl() const {
    return UiKitUserMapper::userToUlKit(state().user).pictureUrl().value_or(QString());
}

void HomeBloc::changeMenuExpanded(bool expanded) {
    HomeHelper::menuExpandedChanged(*this, expanded);
}

void HomeBloc::changeTab(int tabIndex) {
    HomeHelper::changeTab(*this, tabIndex);
}

void HomeBloc::logOut() {
    HomeHelper::logOut(*this);
}

void HomeBloc::close() {
    // The stream is cancelled before closing, so its callback cannot add events to a closed bloc.
    m_userSubscription.cancel();
    Bloc::close();
}

QCoro::Task<> HomeBloc::onEvent(HomeEvent event) {
    if (auto *update = std::get_if<UpdateUserData>(&event)) {
        // copyWith takes menu flag, tab index and user in that order: the two nullopts keep the
        // menu flag and the tab.
        emitState(state().copyWith(std::nullopt, std::nullopt, std::move(update->user)));
    } else if (auto *menu = std::get_if<MenuExpandedChanged>(&event)) {
        emitState(state().copyWith(menu->isExpanded));
    } else if (auto *tab = std::get_if<ChangeTab>(&event)) {
        // The index is stored as given, with no range check.
        emitState(state().copyWith(std::nullopt, tab->tabIndex));
    } else {
        qCInfo(lcAuth, "Logging out");
        // Leaves the page: the sign-in page replaces it, and the page closes this bloc.
        co_await m_logOut->execute(NoParams{});
    }
}

} // namespace corvane
