/*
 * Builds the UI kit's user from a domain user: the joined full name, the job title, and the mini
 * picture link, or else the full one.
 */
#include "ui_kit_user_mapper.h"

#include "features/home/user_full_name.h"

namespace corvane::UiKitUserMapper {

ui::User userToUlKit(const User &user) {
    return ui::User({
        .name = UserFullName::fullName(user),
        .jobTitle = user.jobTitle(),
        .pictureUrl =
            user.linkProfilePictureMini() ? user.linkProfilePictureMini() : user.linkProfilePicture(),
    });
}

} // namespace corvane::UiKitUserMapper
