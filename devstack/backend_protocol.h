#pragma once

#include "json_util.h"
#include "seed_data.h"

#include <QUrl>
#include <optional>

namespace devstack {

// The wire forms of the backend's objects, in one place.
namespace wire {

enum ServerExceptionType {
    userNotFound = 0,
    userAlreadyExists = 1,
    deviceSessionNotCreated = 2,
    deviceSessionNotFound = 3,
    internal = 4
};

struct DeviceInfo {
    QString serialNumber;
    QString udid;
    QString model;
    QString name;
    int system = 6;
};

struct IdentityTokens {
    QString access;
    QString refresh;
};

struct LoginInput {
    IdentityTokens tokens;
    DeviceInfo deviceInfo;
};

// Read with the client's own protocol decoders; raise DataError with the field at fault.
LoginInput readLoginInput(const Json &input);
IdentityTokens readRefreshTokenInput(const Json &input);
// Seed and control input must decode as the client would decode it.
void checkEmployeeRecord(const Json &record, const QString &where);
Json checkedLocation(const Json &location, const QString &where);

Json authSession(const QString &access, const QString &refresh);
Json user(const Employee &employee, const QUrl &pictureBase);
Json userDevice(const Device &device);
Json deviceConnectionStatus(const QString &ip, const std::optional<Json> &location, const QDateTime &at);

Json serverException(const QString &message, ServerExceptionType type);
Json authException(const QString &message);
// A class-name envelope around an object's JSON form.
Json envelope(const char *className, const Json &data);

} // namespace wire
} // namespace devstack
