#pragma once

#include "core/exceptions/corvane_error.h"
#include "core/platform/updater.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace corvane {

class AppcastError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// Compares version texts segment by segment: "1.10" > "1.9", "1.0" == "1.0.0", and a pre-release
// suffix sorts before its release ("2.0b1" < "2.0"). Returns <0, 0 or >0.
int compareVersions(const QString &left, const QString &right);

// Reads an RSS appcast: one <item> per release, each with an <enclosure> whose attributes (or child
// elements) give version, shortVersionString and the download address, and an optional
// minimumSystemVersion. Elements and attributes are matched by local name, whatever their namespace.
// Raises AppcastError for a document that is not such a feed; items without a version or download
// address are skipped, and so are those whose download is neither https nor on this computer.
QList<UpdateRelease> parseAppcast(const QByteArray &xml);

// The newest release that runs on this system and is newer than the running build, if any.
std::optional<UpdateRelease> newestApplicableRelease(const QList<UpdateRelease> &releases,
                                                     const QString &runningVersion,
                                                     const QString &systemVersion);

} // namespace corvane
