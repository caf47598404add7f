/*
 * Reads a seed JSON document into SeedData, rejecting it with a DataError that names the path of
 * the first bad value, such as "devices[2]: \"name\" must be a text". Each reader first runs check
 * against a table of required and optional typed fields, then copies values out, relying on those
 * types being already confirmed. fromJson reads accounts, employees, devices, locations, the
 * loopback location, the IP table, releases and optional token lifetimes in that order, so devices
 * can be matched against the employees before them and IP entries against the locations.
 */
#include "seed_data.h"

#include "backend_protocol.h"

#include <QFile>
#include <QUrl>

namespace devstack {

namespace {

enum class Kind { Integer, Text, Boolean, Timestamp, Object };

const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::Integer:
        return "an integer";
    case Kind::Text:
        return "a text";
    case Kind::Boolean:
        return "a boolean";
    case Kind::Timestamp:
        return "an ISO 8601 timestamp";
    case Kind::Object:
        return "an object";
    }
    // Reached only for a value outside the enum.
    return "";
}

bool hasKind(const Json &value, Kind kind) {
    switch (kind) {
    case Kind::Integer:
        return value.is_number_integer();
    case Kind::Text:
        return value.is_string();
    case Kind::Boolean:
        return value.is_boolean();
    case Kind::Timestamp:
        // A timestamp is a string that parseTimestamp accepts, so a malformed date fails here
        // rather than later.
        return parseTimestamp(value).has_value();
    case Kind::Object:
        return value.is_object();
    }
    return false;
}

struct Field {
    const char *key;
    Kind kind;
    bool optional = false;
};

// A null value counts as absent, so an optional field may be null or left out. Keys not listed in
// fields are not rejected.
void check(const Json &object, const QString &where, std::initializer_list<Field> fields) {
    if (!object.is_object())
        throw DataError(where + QStringLiteral(": must be an object"));
    for (const Field &field : fields) {
        const auto it = object.find(field.key);
        if (it == object.end() || it->is_null()) {
            if (field.optional)
                continue;
            throw DataError(where + QStringLiteral(": \"%1\" is missing").arg(QLatin1String(field.key)));
        }
        if (!hasKind(*it, field.kind))
            throw DataError(where + QStringLiteral(": \"%1\" must be %2")
                                        .arg(QLatin1String(field.key), QLatin1String(kindName(field.kind))));
    }
}

// Unlike check, this accepts a null value; callers test the type themselves.
const Json &member(const Json &object, const char *key, const QString &where) {
    const auto it = object.find(key);
    if (it == object.end())
        throw DataError(where + QStringLiteral(": \"%1\" is missing").arg(QLatin1String(key)));
    return *it;
}

Account readAccount(const Json &entry, const QString &where) {
    check(entry, where,
          {{"sub", Kind::Text},
           {"email", Kind::Text},
           {"givenName", Kind::Text},
           {"familyName", Kind::Text},
           {"picture", Kind::Text, true}});
    // An absent picture becomes an empty string through stringOr's default.
    return Account{stringOr(entry, "sub"), stringOr(entry, "email"), stringOr(entry, "givenName"),
                   stringOr(entry, "familyName"), stringOr(entry, "picture")};
}

Employee readEmployee(const Json &entry, const QString &where) {
    check(entry, where,
          {{"id", Kind::Integer},
           {"hrmId", Kind::Integer},
           {"email", Kind::Text},
           {"firstNameRu", Kind::Text},
           {"firstNameEn", Kind::Text},
           {"lastNameRu", Kind::Text},
           {"lastNameEn", Kind::Text},
           {"createdAt", Kind::Timestamp},
           {"updatedAt", Kind::Timestamp},
           {"picture", Kind::Text, true},
           {"pictureMini", Kind::Text, true}});

    Employee employee;
    // Safe to read directly because check has confirmed an integer id.
    employee.id = entry.at("id").get<qint64>();
    employee.email = stringOr(entry, "email");
    employee.picture = stringOr(entry, "picture");
    // pictureMini falls back to picture, so one picture serves both sizes.
    employee.pictureMini = stringOr(entry, "pictureMini", employee.picture);
    // The record keeps every key of the entry, including ones check does not list, minus the two
    // picture keys, before wire::checkEmployeeRecord sees it.
    employee.record = entry;
    employee.record.erase("picture");
    employee.record.erase("pictureMini");
    wire::checkEmployeeRecord(employee.record, where);
    return employee;
}

Device readDevice(const Json &entry, const QString &where) {
    check(entry, where,
          {{"employeeId", Kind::Integer},
           {"id", Kind::Integer},
           {"name", Kind::Text},
           {"serialNumber", Kind::Text},
           {"udid", Kind::Text, true},
           {"model", Kind::Text},
           {"system", Kind::Integer},
           {"isDefault", Kind::Boolean},
           {"addedAt", Kind::Timestamp},
           {"lastUpdated", Kind::Timestamp}});
    Device device;
    device.employeeId = entry.at("employeeId").get<qint64>();
    device.id = entry.at("id").get<qint64>();
    device.name = stringOr(entry, "name");
    device.serialNumber = stringOr(entry, "serialNumber");
    // udid stays unset when absent or null.
    if (const auto it = entry.find("udid"); it != entry.end() && it->is_string())
        device.udid = fromStd(it->get<std::string>());
    device.model = stringOr(entry, "model");
    device.system = entry.at("system").get<int>();
    // Only indices 0 to 6 are accepted; 7 or -1 is rejected.
    if (device.system < 0 || device.system > 6)
        throw DataError(where + QStringLiteral(": \"system\" must be an operating-system index from 0 to 6"));
    device.isDefault = entry.at("isDefault").get<bool>();
    // Dereferencing is valid because check has already parsed both timestamps.
    device.addedAt = *parseTimestamp(entry.at("addedAt"));
    device.lastUpdated = *parseTimestamp(entry.at("lastUpdated"));
    return device;
}

Json readLocation(const Json &entry, const QString &where) {
    return wire::checkedLocation(entry, where);
}

const Json &arrayMember(const Json &root, const char *key) {
    const Json &value = member(root, key, QStringLiteral("seed"));
    if (!value.is_array())
        throw DataError(QStringLiteral("seed: \"%1\" must be a list").arg(QLatin1String(key)));
    return value;
}

} // namespace

QList<Release> parseReleases(const Json &list, const QString &where) {
    if (!list.is_array())
        throw DataError(where + QStringLiteral(": must be a list"));
    QList<Release> releases;
    int index = 0;
    for (const Json &entry : list) {
        // Each entry's label carries its index, e.g. "releases[3]".
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(index++);
        check(entry, at,
              {{"version", Kind::Text},
               {"shortVersionString", Kind::Text, true},
               {"minimumSystemVersion", Kind::Text, true},
               {"title", Kind::Text, true},
               {"pubDate", Kind::Timestamp, true},
               {"url", Kind::Text, true},
               {"os", Kind::Text, true},
               {"criticalUpdate", Kind::Boolean, true},
               {"phasedRolloutInterval", Kind::Integer, true}});
        Release release;
        release.version = stringOr(entry, "version");
        // Defaults chain: version "2.1" with neither shortVersionString nor title gives
        // shortVersionString "2.1" and title "Corvane 2.1".
        release.shortVersionString = stringOr(entry, "shortVersionString", release.version);
        release.minimumSystemVersion = stringOr(entry, "minimumSystemVersion");
        release.title = stringOr(entry, "title", QStringLiteral("Corvane ") + release.shortVersionString);
        if (const auto it = entry.find("pubDate"); it != entry.end() && !it->is_null())
            release.pubDate = *parseTimestamp(*it);
        release.url = stringOr(entry, "url");
        release.os = stringOr(entry, "os");
        if (const auto it = entry.find("criticalUpdate"); it != entry.end() && it->is_boolean())
            release.criticalUpdate = it->get<bool>();
        if (const auto it = entry.find("phasedRolloutInterval"); it != entry.end() && it->is_number_integer())
            release.phasedRolloutInterval = it->get<qint64>();
        if (release.version.isEmpty())
            throw DataError(at + QStringLiteral(": \"version\" must not be empty"));
        // An empty os is allowed; any other value must be exactly "macos" or "linux".
        if (!release.os.isEmpty() && release.os != QLatin1String("macos") &&
            release.os != QLatin1String("linux"))
            throw DataError(at + QStringLiteral(": \"os\" must be \"macos\" or \"linux\""));
        // Zero is allowed; negative intervals are rejected.
        if (release.phasedRolloutInterval && *release.phasedRolloutInterval < 0)
            throw DataError(at + QStringLiteral(": \"phasedRolloutInterval\" must be 0 or more seconds"));
        if (!release.url.isEmpty()) {
            // Strict parsing with a host required, so "/download/x" or "files/x" are refused.
            const QUrl url(release.url, QUrl::StrictMode);
            if (!url.isValid() || url.isRelative() || url.host().isEmpty())
                throw DataError(at + QStringLiteral(": \"url\" must be an absolute address"));
        }
        releases.append(release);
    }
    return releases;
}

// Starts from the given defaults and overrides only the keys present, so {"googleAccess": 60}
// changes that one lifetime. Zero is accepted, negatives and non-integers are not.
TokenLifetimes parseLifetimes(const Json &object, TokenLifetimes lifetimes) {
    if (!object.is_object())
        throw DataError(QStringLiteral("tokenLifetimes: must be an object"));
    const std::pair<const char *, qint64 *> keys[] = {{"googleAccess", &lifetimes.googleAccess},
                                                      {"identityAccess", &lifetimes.identityAccess},
                                                      {"identityRefresh", &lifetimes.identityRefresh},
                                                      {"backendAccess", &lifetimes.backendAccess},
                                                      {"backendRefresh", &lifetimes.backendRefresh}};
    for (const auto &[key, target] : keys) {
        const auto it = object.find(key);
        if (it == object.end())
            continue;
        if (!it->is_number_integer() || it->get<qint64>() < 0)
            throw DataError(
                QStringLiteral("tokenLifetimes: \"%1\" must be a whole number of seconds, 0 or more")
                    .arg(QLatin1String(key)));
        *target = it->get<qint64>();
    }
    // Unknown keys are checked after the known ones, so a bad value is reported before a
    // misspelled key.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool known = std::any_of(std::begin(keys), std::end(keys),
                                       [&](const auto &entry) { return it.key() == entry.first; });
        if (!known)
            throw DataError(QStringLiteral("tokenLifetimes: unknown key \"%1\"").arg(fromStd(it.key())));
    }
    return lifetimes;
}

SeedData SeedData::fromJson(const QByteArray &data) {
    const auto root = parseJson(data);
    if (!root || !root->is_object())
        throw DataError(QStringLiteral("seed: not a JSON object"));
    SeedData seed;
    int index = 0;
    for (const Json &entry : arrayMember(*root, "accounts"))
        seed.accounts.append(readAccount(entry, QStringLiteral("accounts[%1]").arg(index++)));
    index = 0;
    for (const Json &entry : arrayMember(*root, "employees"))
        seed.employees.append(readEmployee(entry, QStringLiteral("employees[%1]").arg(index++)));
    index = 0;
    for (const Json &entry : arrayMember(*root, "devices")) {
        const QString where = QStringLiteral("devices[%1]").arg(index++);
        Device device = readDevice(entry, where);
        // Employees are all read before any device, so a device may name any employee in the list,
        // wherever it appears.
        const bool owned = std::any_of(seed.employees.cbegin(), seed.employees.cend(),
                                       [&](const Employee &e) { return e.id == device.employeeId; });
        if (!owned)
            throw DataError(where + QStringLiteral(": no employee with id %1").arg(device.employeeId));
        seed.devices.append(device);
    }
    index = 0;
    for (const Json &entry : arrayMember(*root, "locations")) {
        const Json location = readLocation(entry, QStringLiteral("locations[%1]").arg(index++));
        // Locations are keyed by their id, which the loopback and ipLocations checks then look up.
        seed.locations.insert(location.at("id").get<qint64>(), location);
    }
    const Json &loopback = member(*root, "loopbackLocationId", QStringLiteral("seed"));
    // The loopback id must be an integer naming a location already read.
    if (!loopback.is_number_integer() || !seed.locations.contains(loopback.get<qint64>()))
        throw DataError(QStringLiteral("seed: \"loopbackLocationId\" must name one of the locations"));
    seed.loopbackLocationId = loopback.get<qint64>();
    const Json &table = member(*root, "ipLocations", QStringLiteral("seed"));
    if (!table.is_object())
        throw DataError(
            QStringLiteral("seed: \"ipLocations\" must be an object of IP address -> location id"));
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!it->is_number_integer() || !seed.locations.contains(it->get<qint64>()))
            throw DataError(QStringLiteral("seed: ipLocations[\"%1\"] must name one of the locations")
                                .arg(fromStd(it.key())));
        seed.ipLocations.insert(fromStd(it.key()), it->get<qint64>());
    }
    seed.releases = parseReleases(member(*root, "releases", QStringLiteral("seed")));
    // tokenLifetimes may be left out; the seed then keeps its default lifetimes.
    if (const auto it = root->find("tokenLifetimes"); it != root->end())
        seed.lifetimes = parseLifetimes(*it, seed.lifetimes);
    return seed;
}

SeedData SeedData::builtIn() {
    // The built-in seed comes from the Qt resources and goes through the same checks as a file
    // given on the command line.
    QFile file(QStringLiteral(":/devstack/seed.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("the built-in seed is missing"));
    return fromJson(file.readAll());
}

} // namespace devstack
