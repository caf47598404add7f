#pragma once

#include "core/utils/record.h"

namespace corvane {

// The employee's profile as the client holds, shows and stores it.
class User final {
    CORVANE_RECORD(User, (qint64, hrmId), (QString, firstName), (QString, lastName), (QString, email),
                   (std::optional<qint64>, id), (std::optional<QString>, patronymic),
                   (std::optional<QString>, jobTitle), (std::optional<QString>, department),
                   (std::optional<QString>, unit), (std::optional<QString>, division),
                   (std::optional<QString>, formatOfWork), (std::optional<QString>, officeAddress),
                   (std::optional<QString>, linkProfilePicture),
                   (std::optional<QString>, linkProfilePictureMini))

public:
    // All 14 keys in field order; absent values as null.
    Json toJson() const { return record::toJson(*this); }
    // Raises JsonDecodeError when a required key is missing or any key has the wrong JSON type.
    static User fromJson(const Json &data) { return record::fromJson<User>(data, record::PlainDecoder{}); }
    // "User(hrmId: 1, firstName: ..., linkProfilePictureMini: null)", for diagnostics only.
    QString toString() const { return record::recordText(*this); }
};

} // namespace corvane
