/*
 * Events the home bloc handles: a new user, the side-bar flag, a tab choice and logout.
 */
#pragma once

#include "domain/user/user.h"

#include <variant>

namespace corvane {

struct UpdateUserData {
    User user;
};
struct MenuExpandedChanged {
    bool isExpanded = true;
};
struct ChangeTab {
    int tabIndex = 0;
};
struct LogOut {};
using HomeEvent = std::variant<UpdateUserData, MenuExpandedChanged, ChangeTab, LogOut>;

} // namespace corvane
