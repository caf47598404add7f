/*
 * Reads an appcast RSS feed into releases and picks the one to offer. parseAppcast streams the XML
 * and gathers each item's text into an ItemText. finish then checks the item as a whole and drops
 * a bad one with a log line instead of failing the feed; only a non-RSS, malformed or channel-less
 * document throws. compareVersions orders version strings part by part, isOfferedTo applies the
 * critical and phased-rollout rules, and chooseRelease keeps the highest newer release for the
 * platform that passes both.
 */
#include "appcast.h"

#include "core/config/url_policy.h"
#include "core/logging/log_categories.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>

namespace corvane {

namespace {

// One run of digits or of letters from a version string; separators between runs are dropped.
struct VersionPart {
    bool numeric = false;
    // A number is kept as its digits without leading zeros ("" for zero), so any length compares exactly.
    QString text;
};

// For example, "1.02b3" gives the numeric part "1", numeric "2", text "b" and numeric "3", while
// "1.0" gives "1" and "".
QList<VersionPart> splitVersion(const QString &version) {
    QList<VersionPart> parts;
    int i = 0;
    const int n = int(version.size());
    while (i < n) {
        const QChar c = version.at(i);
        if (c.isDigit()) {
            int j = i;
            while (j < n && version.at(j).isDigit())
                ++j;
            // Digits of any script, as ASCII.
            QString digits;
            for (int k = i; k < j; ++k) {
                const int value = version.at(k).digitValue();
                // Leading zeros are skipped, so "007" becomes "7" and "000" becomes empty.
                if (!digits.isEmpty() || value != 0)
                    digits.append(QLatin1Char(char('0' + value)));
            }
            parts.append(VersionPart{true, digits});
            i = j;
        } else if (c.isLetter()) {
            int j = i;
            while (j < n && version.at(j).isLetter())
                ++j;
            // Letters compare without case, so "RC" and "rc" are the same part.
            parts.append(VersionPart{false, version.mid(i, j - i).toLower()});
            i = j;
        } else {
            ++i; // separators only split
        }
    }
    return parts;
}

} // namespace

// Returns -1, 0 or 1 as left is lower, equal or higher. Parts are compared pairwise: a number
// beats a word at the same place, and words compare by their UTF-16 code units.
int compareVersions(const QString &left, const QString &right) {
    const QList<VersionPart> a = splitVersion(left);
    const QList<VersionPart> b = splitVersion(right);
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        const bool hasA = i < a.size();
        const bool hasB = i < b.size();
        if (hasA && hasB) {
            const VersionPart &x = a.at(i);
            const VersionPart &y = b.at(i);
            if (x.numeric && y.numeric) {
                // More digits is a larger number; as many digits compare digit by digit.
                if (x.text.size() != y.text.size())
                    return x.text.size() < y.text.size() ? -1 : 1;
                // At equal lengths, the order of ASCII digit strings is numeric order, so "19"
                // sorts before "20".
                if (const int c = x.text.compare(y.text); c != 0)
                    return c < 0 ? -1 : 1;
                continue;
            }
            if (x.numeric != y.numeric)
                return x.numeric ? 1 : -1; // "1.0.1" > "1.0b1"
            if (const int c = x.text.compare(y.text); c != 0)
                return c < 0 ? -1 : 1;
            continue;
        }
        // One side ran out: trailing zeros change nothing, a trailing pre-release tag sorts earlier.
        const VersionPart &rest = hasA ? a.at(i) : b.at(i);
        const int sign = hasA ? 1 : -1;
        // For example, "1.0" against "1" leaves "" and gives 0, "1.0.1" against "1.0" leaves "1"
        // and gives 1, and "1.0b" against "1.0" leaves "b" and gives -1.
        if (rest.numeric) {
            if (!rest.text.isEmpty())
                return sign;
            continue;
        }
        return -sign;
    }
    return 0;
}

namespace {

// What an item said before it is checked as a whole.
struct ItemText {
    UpdateRelease release;
    // Raw text of the address and the numbers, checked only in finish once the whole item is read.
    QString url;
    QString length;
    QString interval;
    QString pubDate;
    QStringList faults;
};

// Accepts only text that toLongLong reads as a number of at least zero; "-1", "12kB" or an
// overflowing value give nothing.
std::optional<qint64> nonNegativeNumber(const QString &text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

void readEnclosure(const QXmlStreamAttributes &attributes, ItemText &item) {
    // Unknown attributes are ignored; where an attribute and a child element set the same field,
    // whichever is read later wins.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const auto name = attribute.name();
        const QString value = attribute.value().toString().trimmed();
        if (name == QLatin1String("version"))
            item.release.version = value;
        else if (name == QLatin1String("shortVersionString"))
            item.release.shortVersionString = value;
        else if (name == QLatin1String("minimumSystemVersion"))
            item.release.minimumSystemVersion = value;
        else if (name == QLatin1String("url"))
            item.url = value;
        else if (name == QLatin1String("length"))
            item.length = value;
        else if (name == QLatin1String("edSignature"))
            item.release.edSignature = value;
        else if (name == QLatin1String("os"))
            item.release.os = value.toLower();
    }
}

// The release the item describes, or nothing with the reason logged.
std::optional<UpdateRelease> finish(ItemText item) {
    UpdateRelease &release = item.release;
    // Used only for the log: at most 40 characters of a version taken from the feed.
    const QString name =
        release.version.isEmpty() ? QStringLiteral("without a version") : release.version.left(40);
    const auto skip = [&](const char *reason) {
        qCWarning(lcUpdater, "Release %s is not offered: %s", qUtf8Printable(name), reason);
        return std::nullopt;
    };
    // Strict parsing makes an address with characters that would need fixing up invalid, and the
    // item is then skipped.
    const QUrl url(item.url, QUrl::StrictMode);
    if (release.version.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return skip("it has no version or no download address");
    // Whoever sits on the way of a plain download could hand over another program.
    if (!isSecureOrLoopback(url))
        return skip("its download address is not https");
    release.downloadUrl = url;
    // An absent length or interval leaves 0, meaning everyone at once for the interval; present
    // but bad text drops the whole item.
    if (!item.length.isEmpty()) {
        const auto length = nonNegativeNumber(item.length);
        if (!length)
            return skip("its length is not a number of bytes");
        release.length = *length;
    }
    if (!item.interval.isEmpty()) {
        const auto interval = nonNegativeNumber(item.interval);
        if (!interval)
            return skip("its phased rollout interval is not a number of seconds");
        release.phasedRolloutInterval = *interval;
    }
    if (!item.pubDate.isEmpty()) {
        release.pubDate = QDateTime::fromString(item.pubDate, Qt::RFC2822Date);
        // Without a date a phased release cannot be phased: it then goes to everyone, as the feed's
        // writer would see it anyway.
        if (!release.pubDate.isValid())
            qCWarning(lcUpdater, "Release %s has a date that is not an RFC 2822 date", qUtf8Printable(name));
    }
    // An empty os attribute would otherwise match no platform, so it counts as macOS, like a
    // missing one.
    if (release.os.isEmpty())
        release.os = QStringLiteral("macos");
    if (release.shortVersionString.isEmpty())
        release.shortVersionString = release.version;
    return release;
}

} // namespace

// Throws AppcastError when the first element is not rss, the XML is malformed or no channel
// appears; otherwise it returns the items that passed finish, in feed order, possibly none.
QList<UpdateRelease> parseAppcast(const QByteArray &xml) {
    QXmlStreamReader reader(xml);
    QList<UpdateRelease> releases;
    bool sawRss = false;
    bool sawChannel = false;
    std::optional<ItemText> item;
    const auto text = [&reader] {
        // Leaves the reader at the element's end and skips nested elements, so the loop never sees
        // their starts.
        return reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    };

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (!sawRss) {
                if (name != QLatin1String("rss"))
                    throw AppcastError(QStringLiteral("The update feed is not an RSS document"));
                sawRss = true;
            } else if (name == QLatin1String("channel")) {
                sawChannel = true;
            } else if (name == QLatin1String("item")) {
                // A new item start discards an unfinished one; fields before any item are ignored.
                item = ItemText{};
            } else if (item) {
                UpdateRelease &release = item->release;
                if (name == QLatin1String("enclosure")) {
                    readEnclosure(reader.attributes(), *item);
                } else if (name == QLatin1String("title")) {
                    release.title = text();
                } else if (name == QLatin1String("version")) {
                    release.version = text();
                } else if (name == QLatin1String("shortVersionString")) {
                    release.shortVersionString = text();
                } else if (name == QLatin1String("minimumSystemVersion")) {
                    release.minimumSystemVersion = text();
                } else if (name == QLatin1String("pubDate")) {
                    item->pubDate = text();
                } else if (name == QLatin1String("phasedRolloutInterval")) {
                    item->interval = text();
                } else if (name == QLatin1String("criticalUpdate")) {
                    // Marking alone makes the release critical for everyone; a version attribute
                    // limits that to older installations.
                    release.critical = true;
                    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                        if (attribute.name() == QLatin1String("version"))
                            release.criticalBelowVersion = attribute.value().toString().trimmed();
                    }
                }
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
            // The gathered text is judged only at the item's end; a feed cut off mid-item ends
            // with the XML error instead.
            if (auto release = finish(std::move(*item)))
                releases.append(std::move(*release));
            item.reset();
        }
    }
    // This is checked after the loop because atEnd also becomes true on an error, which ends the
    // loop early.
    if (reader.hasError()) {
        throw AppcastError(QStringLiteral("The update feed is not well-formed XML: %1 (line %2)")
                               .arg(reader.errorString())
                               .arg(reader.lineNumber()));
    }
    if (!sawRss || !sawChannel)
        throw AppcastError(QStringLiteral("The update feed has no RSS channel"));
    return releases;
}

// For example, with a release published at noon and an interval of 3600, group 2 is offered from
// 14:00 on (7200 s / 3600 = 2), and group 0 at once.
bool isOfferedTo(const UpdateRelease &release, const ReleaseChoice &choice) {
    const bool critical =
        release.critical && (release.criticalBelowVersion.isEmpty() ||
                             compareVersions(choice.runningVersion, release.criticalBelowVersion) < 0);
    // Critical, unphased or undated releases go to every group at once.
    if (critical || release.phasedRolloutInterval <= 0 || !release.pubDate.isValid())
        return true;
    const int group = std::clamp(choice.rolloutGroup, 0, kRolloutGroups - 1);
    // Seconds past the date, not a date sum: an interval from a feed may be anything up to 2^63.
    const qint64 waited = release.pubDate.secsTo(choice.now);
    // A date still in the future offers the release to nobody yet.
    return waited >= 0 && waited / release.phasedRolloutInterval >= group;
}

// Returns nothing when no release is newer than the running one and allowed for this computer.
std::optional<UpdateRelease> chooseRelease(const QList<UpdateRelease> &releases,
                                           const ReleaseChoice &choice) {
    std::optional<UpdateRelease> best;
    for (const UpdateRelease &release : releases) {
        if (release.os != choice.platform)
            continue;
        // The minimum system version is checked only on macOS and ignored elsewhere.
        if (choice.platform == QLatin1String("macos") && !release.minimumSystemVersion.isEmpty() &&
            compareVersions(choice.systemVersion, release.minimumSystemVersion) < 0)
            continue;
        if (compareVersions(release.version, choice.runningVersion) <= 0)
            continue;
        if (!isOfferedTo(release, choice))
            continue;
        // Among several that pass, the highest version wins; on equal versions, the first in the
        // feed stays.
        if (!best || compareVersions(release.version, best->version) > 0)
            best = release;
    }
    return best;
}

} // namespace corvane
