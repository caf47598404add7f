#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace devstack {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text) {
    return text.toStdString();
}
inline QString fromStd(const std::string &text) {
    return QString::fromStdString(text);
}

// Parses without exceptions: outside input must never take the process down.
inline std::optional<Json> parseJson(const QByteArray &data) {
    Json value = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

inline QByteArray dump(const Json &value) {
    // Replacing invalid UTF-8 keeps a stray byte in stored data from aborting a reply.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// ISO 8601 in UTC with milliseconds and a trailing Z, the form the client reads and writes.
inline Json timestampJson(const QDateTime &time) {
    return toStd(time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));
}

inline std::optional<QDateTime> parseTimestamp(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(fromStd(value.get<std::string>()), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

inline QString stringOr(const Json &object, const char *key, const QString &fallback = {}) {
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return fromStd(it->get<std::string>());
}

} // namespace devstack
