// Any bytes as an update feed: the parser gives releases or an AppcastError. Every release it gives
// has a version, an absolute download address, a platform and no negative length or interval, and
// choosing among them never fails and never picks another platform's release.
#include "core/updater/appcast.h"

#include <cstdlib>

using namespace corvane;

namespace {

// The same version with a zero in front of every digit run, which must compare equal to it.
QString zeroPadded(const QString &version) {
    QString padded;
    for (qsizetype i = 0; i < version.size(); ++i) {
        if (version.at(i).isDigit() && (i == 0 || !version.at(i - 1).isDigit()))
            padded.append(QLatin1Char('0'));
        padded.append(version.at(i));
    }
    return padded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<UpdateRelease> releases;
    try {
        releases = parseAppcast(xml);
    } catch (const AppcastError &) {
        return 0;
    }
    for (const UpdateRelease &release : std::as_const(releases)) {
        if (release.version.isEmpty() || release.shortVersionString.isEmpty() ||
            !release.downloadUrl.isValid() || release.downloadUrl.scheme().isEmpty() ||
            release.os.isEmpty() || release.length < 0 || release.phasedRolloutInterval < 0)
            std::abort();
        if (compareVersions(release.version, zeroPadded(release.version)) != 0)
            std::abort();
        // The order must be consistent both ways, whatever the texts.
        for (const UpdateRelease &other : std::as_const(releases)) {
            const int there = compareVersions(release.version, other.version);
            const int back = compareVersions(other.version, release.version);
            if ((there < 0) != (back > 0) || (there == 0) != (back == 0))
                std::abort();
        }
    }
    for (const int group : {0, kRolloutGroups - 1}) {
        const ReleaseChoice choice{.platform = QStringLiteral("linux"),
                                   .runningVersion = QStringLiteral("1.0.0"),
                                   .systemVersion = QStringLiteral("12.0"),
                                   .rolloutGroup = group,
                                   .now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC)};
        const auto best = chooseRelease(releases, choice);
        if (best && (!releases.contains(*best) || best->os != choice.platform || !isOfferedTo(*best, choice)))
            std::abort();
    }
    return 0;
}
