#pragma once

#include "domain/user/user.h"
#include "ui_kit/ui_kit_user.h"

namespace corvane::UiKitUserMapper {

// The small picture when there is one, since the header draws it at 50 pixels.
ui::User userToUlKit(const User &user);

} // namespace corvane::UiKitUserMapper
