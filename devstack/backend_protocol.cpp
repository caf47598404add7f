/*
 * Converts between the backend's JSON wire form and devstack's own records, using the client's
 * protocol library both to read incoming JSON and to build replies. Inputs go through decode,
 * which turns any library or standard exception into a DataError prefixed with a label naming the
 * input. Outputs are built as typed library objects and then encoded, so each reply has the shape
 * the client's decoders expect. Employee replies gain picture links computed from a base URL, and
 * error replies are wrapped in a class-name envelope.
 */
#include "backend_protocol.h"

#include "backend_client/corvane_be_client/protocol.h"
#include "pictures.h"

namespace devstack::wire {

namespace be = corvane::backend;

namespace {

// Deserialises with the client's protocol singleton and rethrows any library or standard exception
// as DataError, so callers catch one type; with what = "input" the message reads "input: "
// followed by the library's text.
template <typename T>
T decode(const Json &value, const QString &what) {
    try {
        return be::Protocol::instance().deserialize<T>(value);
    } catch (const corvane::CorvaneError &error) {
        throw DataError(what + QStringLiteral(": ") + error.text());
    } catch (const std::exception &error) {
        throw DataError(what + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

template <typename T>
Json encode(const T &value) {
    return corvane::json::encode(value);
}

// Converts to UTC first, so the wire timestamp does not depend on the zone the QDateTime was
// created in.
corvane::Timestamp timestamp(const QDateTime &time) {
    return corvane::Timestamp::fromDateTime(time.toUTC());
}

// Works on a copy of the seed record and fills both link fields; an empty file name gives JSON
// null rather than a link to the bare picture base.
Json employeeWithLinks(const Employee &employee, const QUrl &pictureBase) {
    Json record = employee.record;
    auto link = [&](const QString &file) {
        return file.isEmpty() ? Json(nullptr) : Json(toStd(pictureUrl(pictureBase, file).toString()));
    };
    record["linkProfilePicture"] = link(employee.picture);
    record["linkProfilePictureMini"] = link(employee.pictureMini);
    return record;
}

} // namespace

LoginInput readLoginInput(const Json &input) {
    const auto login = decode<be::authorization::LoginInput>(input, QStringLiteral("input"));
    const be::devices::DeviceInfo &info = login.deviceInfo();
    // Trimmed before the check, so a serial number of only spaces is refused too; login later
    // matches devices by this serial number.
    if (info.serialNumber().trimmed().isEmpty())
        throw DataError(QStringLiteral("input: the device's serial number is empty"));
    return LoginInput{
        {login.access(), login.refresh()},
        {info.serialNumber(), info.udid(), info.model(), info.name(), corvane::enumIndex(info.system())}};
}

IdentityTokens readRefreshTokenInput(const Json &input) {
    const auto refresh = decode<be::authorization::RefreshTokenInput>(input, QStringLiteral("input"));
    return IdentityTokens{refresh.access(), refresh.refresh()};
}

// The link fields are only computed at reply time by user(), so null placeholders are added here;
// the record is then checked in the same shape the client will decode, and a failure raises
// DataError labelled with where.
void checkEmployeeRecord(const Json &record, const QString &where) {
    Json withLinks = record;
    withLinks["linkProfilePicture"] = nullptr;
    withLinks["linkProfilePictureMini"] = nullptr;
    decode<be::employee::User>(withLinks, where);
}

// A decode then encode round trip: input that does not fit the Location type raises DataError, and
// what is returned is the library's own encoding of it.
Json checkedLocation(const Json &location, const QString &where) {
    return encode(decode<be::location::Location>(location, where));
}

Json authSession(const QString &access, const QString &refresh) {
    return encode(be::authorization::AuthSession({.access = access, .refresh = refresh}));
}

// Decoding before encoding means an employee record that does not fit the User type fails with a
// DataError labelled "employee" instead of reaching the client.
Json user(const Employee &employee, const QUrl &pictureBase) {
    return encode(
        decode<be::employee::User>(employeeWithLinks(employee, pictureBase), QStringLiteral("employee")));
}

Json userDevice(const Device &device) {
    // A stored index with no matching operating system is sent as unknown rather than failing the
    // reply.
    const auto system = corvane::enumFromIndex<be::devices::OperatingSystem>(device.system);
    return encode(be::devices::UserDevice({.id = device.id,
                                           .name = device.name,
                                           .serialNumber = device.serialNumber,
                                           .udid = device.udid,
                                           .model = device.model,
                                           .system = system.value_or(be::devices::OperatingSystem::unknown),
                                           .isDefault = device.isDefault,
                                           .addedAt = timestamp(device.addedAt),
                                           .lastUpdated = timestamp(device.lastUpdated)}));
}

Json deviceConnectionStatus(const QString &ip, const std::optional<Json> &location, const QDateTime &at) {
    std::optional<be::location::Location> place;
    // Without a location the status carries none; with one, a value that does not decode raises
    // DataError labelled "location".
    if (location)
        place = decode<be::location::Location>(*location, QStringLiteral("location"));
    return encode(
        be::devices::DeviceConnectionStatus({.ip = ip, .location = place, .dateTime = timestamp(at)}));
}

Json serverException(const QString &message, ServerExceptionType type) {
    // The local enum is mapped to the library's enum by index; an index the library does not know
    // becomes internal.
    const auto errorType = corvane::enumFromIndex<be::ServerExceptionType>(int(type));
    return envelope(
        "ServerException",
        encode(be::ServerException(
            {.message = message, .errorType = errorType.value_or(be::ServerExceptionType::internal)})));
}

Json authException(const QString &message) {
    // The error type is tokenNotValid whatever the message says.
    return envelope(
        "authorization.AuthException",
        encode(be::authorization::AuthException(
            {.message = message, .errorType = be::authorization::AuthExceptionType::tokenNotValid})));
}

// For example envelope("ServerException", data) gives {"className":"ServerException","data":data}.
Json envelope(const char *className, const Json &data) {
    return Json{{"className", className}, {"data", data}};
}

} // namespace devstack::wire
