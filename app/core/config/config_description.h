#pragma once

#include "core/config/app_config.h"

#include <QList>
#include <QString>

namespace corvane {

// One setting as a help desk reads it: the value in force and the source that gave it.
struct SettingDescription {
    QString name;
    QString shown;
    QString source;

    bool operator==(const SettingDescription &) const = default;
};

// Every setting the sources name, in the order of the names, each with the last source that sets it
// (the overrides in order win over the defaults). Addresses are shown without user information, query
// or fragment; the client secret, and any value that looks like a credential, only as "(set)" or
// "(not set)". A source that is not a JSON object adds nothing; a name the client does not know is
// marked so.
QList<SettingDescription> describeSettings(const AppConfig::Source &defaults,
                                           const QList<AppConfig::Source> &overrides);

} // namespace corvane
