#pragma once

#include "core/utils/record.h"

namespace corvane::ui {

// What the header shows of the signed-in employee.
class User final {
    CORVANE_RECORD(User, (QString, name), (std::optional<QString>, jobTitle),
                   (std::optional<QString>, pictureUrl))

public:
    QString toString() const { return record::recordText(*this); }
};

} // namespace corvane::ui
