#include "backend_protocol.h"

#include "pictures.h"

namespace devstack::wire {

namespace {

QString requireText(const Json &object, const char *key, const QString &where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw DataError(QStringLiteral("%1.%2 must be a text").arg(where, QLatin1String(key)));
    return fromStd(it->get<std::string>());
}

IdentityTokens readTokens(const Json &input, const QString &where) {
    if (!input.is_object())
        throw DataError(where + QStringLiteral(" must be an object"));
    return IdentityTokens{requireText(input, "access", where), requireText(input, "refresh", where)};
}

Json optionalMember(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it == record.end() ? Json(nullptr) : *it;
}

} // namespace

LoginInput readLoginInput(const Json &input) {
    LoginInput login{readTokens(input, QStringLiteral("input")), {}};
    const auto info = input.find("deviceInfo");
    if (info == input.end() || !info->is_object())
        throw DataError(QStringLiteral("input.deviceInfo must be an object"));
    const QString where = QStringLiteral("input.deviceInfo");
    login.deviceInfo.serialNumber = requireText(*info, "serialNumber", where);
    login.deviceInfo.udid = requireText(*info, "udid", where);
    login.deviceInfo.model = requireText(*info, "model", where);
    login.deviceInfo.name = requireText(*info, "name", where);
    const auto system = info->find("system");
    if (system == info->end() || !system->is_number_integer() || system->get<qint64>() < 0 ||
        system->get<qint64>() > 6)
        throw DataError(where + QStringLiteral(".system must be an operating-system index from 0 to 6"));
    login.deviceInfo.system = system->get<int>();
    if (login.deviceInfo.serialNumber.trimmed().isEmpty())
        throw DataError(where + QStringLiteral(".serialNumber must not be empty"));
    return login;
}

IdentityTokens readRefreshTokenInput(const Json &input) {
    return readTokens(input, QStringLiteral("input"));
}

Json authSession(const QString &access, const QString &refresh) {
    return Json{{"access", toStd(access)}, {"refresh", toStd(refresh)}};
}

Json user(const Employee &employee, const QUrl &pictureBase) {
    const Json &r = employee.record;
    auto link = [&](const QString &file) {
        return file.isEmpty() ? Json(nullptr) : Json(toStd(pictureUrl(pictureBase, file).toString()));
    };
    return Json{{"id", r.at("id")},
                {"hrmId", r.at("hrmId")},
                {"email", r.at("email")},
                {"firstNameRu", r.at("firstNameRu")},
                {"firstNameEn", r.at("firstNameEn")},
                {"lastNameRu", r.at("lastNameRu")},
                {"lastNameEn", r.at("lastNameEn")},
                {"professionalLevel", optionalMember(r, "professionalLevel")},
                {"jobPosition", optionalMember(r, "jobPosition")},
                {"workFormat", optionalMember(r, "workFormat")},
                {"office", optionalMember(r, "office")},
                {"department", optionalMember(r, "department")},
                {"unit", optionalMember(r, "unit")},
                {"division", optionalMember(r, "division")},
                {"linkProfilePicture", link(employee.picture)},
                {"linkProfilePictureMini", link(employee.pictureMini)},
                {"createdAt", timestampJson(*parseTimestamp(r.at("createdAt")))},
                {"updatedAt", timestampJson(*parseTimestamp(r.at("updatedAt")))}};
}

Json userDevice(const Device &device) {
    return Json{{"id", device.id},
                {"name", toStd(device.name)},
                {"serialNumber", toStd(device.serialNumber)},
                {"udid", device.udid ? Json(toStd(*device.udid)) : Json(nullptr)},
                {"model", toStd(device.model)},
                {"system", device.system},
                {"isDefault", device.isDefault},
                {"addedAt", timestampJson(device.addedAt)},
                {"lastUpdated", timestampJson(device.lastUpdated)}};
}

Json deviceConnectionStatus(const QString &ip, const std::optional<Json> &location, const QDateTime &at) {
    return Json{{"ip", toStd(ip)},
                {"location", location ? *location : Json(nullptr)},
                {"dateTime", timestampJson(at)}};
}

Json serverException(const QString &message, ServerExceptionType type) {
    return envelope("ServerException", Json{{"message", toStd(message)}, {"errorType", int(type)}});
}

Json authException(const QString &message) {
    // AuthExceptionType has the one value tokenNotValid.
    return envelope("authorization.AuthException", Json{{"message", toStd(message)}, {"errorType", 0}});
}

Json envelope(const char *className, const Json &data) {
    return Json{{"className", className}, {"data", data}};
}

} // namespace devstack::wire
