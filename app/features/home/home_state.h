#pragma once

#include "domain/user/user.h"

#include <optional>

namespace corvane {

// Compared by identity on purpose (no equality): every handled event publishes a new state, so the
// views follow each one, even one that changes nothing.
struct HomeState {
    User user;
    bool isMenuExpanded = true;
    int tabIndex = 0;

    HomeState copyWith(std::optional<bool> menuExpanded = std::nullopt, std::optional<int> tab = std::nullopt,
                       std::optional<User> newUser = std::nullopt) const {
        return HomeState{.user = newUser ? std::move(*newUser) : user,
                         .isMenuExpanded = menuExpanded.value_or(isMenuExpanded),
                         .tabIndex = tab.value_or(tabIndex)};
    }
};

} // namespace corvane
