/*
 * An employee-module protocol record of user input. Unlike User, it carries a status, and it
 * refers to company entities only by optional numeric ids rather than nested objects. Only hrmId,
 * email, status and the four name texts are required; every id and picture link is typed optional.
 */
#pragma once

#include "backend_client/employee_client/employee_enums.h"
#include "backend_client/protocol/protocol_entity.h"

namespace corvane::backend::employee {

class UserInputTesting final : public ::corvane::backend::ProtocolEntity {
    CORVANE_PROTOCOL_CLASS(UserInputTesting, (qint64, hrmId), (QString, email), (UserStatus, status),
                           (QString, firstNameRu), (QString, firstNameEn), (QString, lastNameRu),
                           (QString, lastNameEn), (std::optional<qint64>, professionalLevelId),
                           (std::optional<qint64>, jobPositionId), (std::optional<qint64>, workFormatId),
                           (std::optional<qint64>, officeId), (std::optional<qint64>, departmentId),
                           (std::optional<qint64>, unitId), (std::optional<qint64>, divisionId),
                           (std::optional<QString>, linkProfilePicture),
                           (std::optional<QString>, linkProfilePictureMini))
};

} // namespace corvane::backend::employee
