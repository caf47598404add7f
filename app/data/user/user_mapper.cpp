/*
 * Converts the backend's employee record into the client's User. Plain fields are copied, names
 * are taken in their English form, and the patronymic is left empty. Each optional company record
 * (position, org units, work format, office) is reduced to one display string through fieldOf,
 * which yields none when the record is absent.
 */
#include "user_mapper.h"

namespace corvane {

namespace {
// The chosen field of a company record the employee may not have.
template <typename Entity, typename Get>
std::optional<QString> fieldOf(const std::optional<Entity> &entity, Get get) {
    // No record gives no field: an employee without an office gets officeAddress as none, not as
    // an empty string.
    if (!entity)
        return std::nullopt;
    return get(*entity);
}
} // namespace

User UserMapper::fromEntity(const backend::employee::User &employee) {
    using namespace backend::company;
    // Department, unit and division all come from OrgUnit records and keep only their name.
    return User({
        .hrmId = employee.hrmId(),
        .firstName = employee.firstNameEn(),
        .lastName = employee.lastNameEn(),
        .email = employee.email(),
        .id = employee.id(),
        .patronymic = std::nullopt,
        .jobTitle = fieldOf(employee.jobPosition(), [](const JobPosition &p) { return p.translation(); }),
        .department = fieldOf(employee.department(), [](const OrgUnit &u) { return u.name(); }),
        .unit = fieldOf(employee.unit(), [](const OrgUnit &u) { return u.name(); }),
        .division = fieldOf(employee.division(), [](const OrgUnit &u) { return u.name(); }),
        .formatOfWork = fieldOf(employee.workFormat(), [](const WorkFormat &f) { return f.translation(); }),
        .officeAddress = fieldOf(employee.office(), [](const Office &o) { return o.address(); }),
        .linkProfilePicture = employee.linkProfilePicture(),
        .linkProfilePictureMini = employee.linkProfilePictureMini(),
    });
}

} // namespace corvane
