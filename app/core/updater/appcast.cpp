#include "appcast.h"

#include "core/config/url_policy.h"
#include "core/logging/log_categories.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace corvane {

namespace {

struct VersionPart {
    bool numeric = false;
    // A number is kept as its digits without leading zeros ("" for zero), so any length compares exactly.
    QString text;
};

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
                if (!digits.isEmpty() || value != 0)
                    digits.append(QLatin1Char(char('0' + value)));
            }
            parts.append(VersionPart{true, digits});
            i = j;
        } else if (c.isLetter()) {
            int j = i;
            while (j < n && version.at(j).isLetter())
                ++j;
            parts.append(VersionPart{false, version.mid(i, j - i).toLower()});
            i = j;
        } else {
            ++i; // separators only split
        }
    }
    return parts;
}

} // namespace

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
        if (rest.numeric) {
            if (!rest.text.isEmpty())
                return sign;
            continue;
        }
        return -sign;
    }
    return 0;
}

QList<UpdateRelease> parseAppcast(const QByteArray &xml) {
    QXmlStreamReader reader(xml);
    QList<UpdateRelease> releases;
    bool sawRss = false;
    bool sawChannel = false;
    std::optional<UpdateRelease> item;
    QString downloadText;

    auto readAttributes = [&](const QXmlStreamAttributes &attributes) {
        for (const QXmlStreamAttribute &attribute : attributes) {
            const auto name = attribute.name();
            if (name == QLatin1String("version"))
                item->version = attribute.value().toString().trimmed();
            else if (name == QLatin1String("shortVersionString"))
                item->shortVersionString = attribute.value().toString().trimmed();
            else if (name == QLatin1String("minimumSystemVersion"))
                item->minimumSystemVersion = attribute.value().toString().trimmed();
            else if (name == QLatin1String("url"))
                downloadText = attribute.value().toString().trimmed();
        }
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
                item = UpdateRelease{};
                downloadText.clear();
            } else if (item) {
                if (name == QLatin1String("enclosure")) {
                    readAttributes(reader.attributes());
                } else if (name == QLatin1String("title")) {
                    item->title = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                } else if (name == QLatin1String("version")) {
                    item->version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                } else if (name == QLatin1String("shortVersionString")) {
                    item->shortVersionString =
                        reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                } else if (name == QLatin1String("minimumSystemVersion")) {
                    item->minimumSystemVersion =
                        reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                }
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
            const QUrl url(downloadText, QUrl::StrictMode);
            const bool usable = !item->version.isEmpty() && url.isValid() && !url.scheme().isEmpty();
            // Whoever sits on the way of a plain download could hand over another program.
            if (usable && !isSecureOrLoopback(url)) {
                qCWarning(lcUpdater, "Release %s is not offered: its download address is not https",
                          qUtf8Printable(item->version.left(40)));
            } else if (usable) {
                item->downloadUrl = url;
                if (item->shortVersionString.isEmpty())
                    item->shortVersionString = item->version;
                releases.append(*item);
            }
            item.reset();
        }
    }
    if (reader.hasError()) {
        throw AppcastError(QStringLiteral("The update feed is not well-formed XML: %1 (line %2)")
                               .arg(reader.errorString())
                               .arg(reader.lineNumber()));
    }
    if (!sawRss || !sawChannel)
        throw AppcastError(QStringLiteral("The update feed has no RSS channel"));
    return releases;
}

std::optional<UpdateRelease> newestApplicableRelease(const QList<UpdateRelease> &releases,
                                                     const QString &runningVersion,
                                                     const QString &systemVersion) {
    std::optional<UpdateRelease> best;
    for (const UpdateRelease &release : releases) {
        if (!release.minimumSystemVersion.isEmpty() &&
            compareVersions(systemVersion, release.minimumSystemVersion) < 0)
            continue;
        if (compareVersions(release.version, runningVersion) <= 0)
            continue;
        if (!best || compareVersions(release.version, best->version) > 0)
            best = release;
    }
    return best;
}

} // namespace corvane
