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
// elements) give version, shortVersionString, the download address, its length, signature and platform
// ("os"), and optional minimumSystemVersion, criticalUpdate, phasedRolloutInterval and pubDate elements.
// Elements and attributes are matched by local name, whatever their namespace. Raises AppcastError for a
// document that is not such a feed; an item that cannot be used (no version or download address, a
// download neither https nor on this computer, a length or interval that is not a number) is skipped
// with a log line.
QList<UpdateRelease> parseAppcast(const QByteArray &xml);

// Who is asking: what runs here, and when.
struct ReleaseChoice {
    QString platform{}; // "macos" or "linux"
    QString runningVersion{};
    QString systemVersion{}; // compared with minimumSystemVersion on macOS only
    int rolloutGroup = 0;    // 0..kRolloutGroups-1, drawn once per installation
    QDateTime now{};
};
inline constexpr int kRolloutGroups = 7;

// Whether this installation may take the release now: a phased release reaches group g at
// pubDate + g x interval; a critical one reaches everyone at once.
bool isOfferedTo(const UpdateRelease &release, const ReleaseChoice &choice);

// The newest release for this platform and system that is newer than the running build and already
// offered to this installation, if any.
std::optional<UpdateRelease> chooseRelease(const QList<UpdateRelease> &releases, const ReleaseChoice &choice);

} // namespace corvane
