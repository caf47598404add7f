#pragma once

#include "json_util.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace devstack {

// Bad seed or control input; the message says which entry and field.
class DataError : public std::runtime_error {
public:
    explicit DataError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct Account {
    QString sub;
    QString email;
    QString givenName;
    QString familyName;
    QString picture; // file name below /pictures/, or empty
    QString name() const { return givenName + QLatin1Char(' ') + familyName; }
};

struct Employee {
    qint64 id = 0;
    QString email;
    Json record; // the employee in its wire form, without the picture links
    QString picture;
    QString pictureMini;
};

struct Device {
    qint64 id = 0;
    qint64 employeeId = 0;
    QString name;
    QString serialNumber;
    std::optional<QString> udid;
    QString model;
    int system = 6; // index of the operating system; 6 is "unknown"
    bool isDefault = false;
    QDateTime addedAt;
    QDateTime lastUpdated;
};

// A file an update item offers, read and signed once when a test sets the feed.
struct ReleaseDownload {
    QString fileName;
    QByteArray bytes;     // as served: one byte changed after signing when the item is tampered
    QByteArray signature; // base64 of the Ed25519 signature over the file as read; empty: unsigned
};

struct Release {
    QString version; // build number the client compares
    QString shortVersionString;
    QString minimumSystemVersion;
    QString title;
    QDateTime pubDate;
    QString url; // absolute address announced; empty: this server's download, or else its page
    QString os;  // "macos" or "linux"; empty: no attribute, which readers take for macOS
    bool criticalUpdate = false;
    std::optional<qint64> phasedRolloutInterval; // seconds
    std::optional<qint64> length;                // announced instead of the download's real size
    std::optional<ReleaseDownload> download;
};

struct TokenLifetimes {
    qint64 googleAccess = 3599;
    qint64 identityAccess = 300;
    qint64 identityRefresh = 1800;
    qint64 backendAccess = 3600;
    qint64 backendRefresh = 2592000;
};

struct SeedData {
    QList<Account> accounts;
    QList<Employee> employees;
    QList<Device> devices;
    QHash<qint64, Json> locations; // id -> location in wire form
    qint64 loopbackLocationId = 0;
    QHash<QString, qint64> ipLocations;
    QList<Release> releases;
    TokenLifetimes lifetimes;

    // Raises DataError naming the offending entry.
    static SeedData fromJson(const QByteArray &data);
    static SeedData builtIn();
};

// `where` names the list in error messages ("releases", "items").
QList<Release> parseReleases(const Json &list, const QString &where = QStringLiteral("releases"));
// Applies the keys present in `object` (seconds, each >= 0) on top of `lifetimes`.
TokenLifetimes parseLifetimes(const Json &object, TokenLifetimes lifetimes);

} // namespace devstack
