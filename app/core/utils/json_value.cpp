#include "json_value.h"

#include <limits>

namespace corvane::json {

namespace {
constexpr int kMaxDepth = 256;

Json parseBytes(const char *begin, const char *end) {
    try {
        // The callback sees every nesting step before the value is built, so depth is capped early.
        return Json::parse(begin, end, [](int depth, Json::parse_event_t, Json &) {
            if (depth > kMaxDepth)
                throw JsonDecodeError(QStringLiteral("JSON nests deeper than %1 levels").arg(kMaxDepth));
            return true;
        });
    } catch (const Json::exception &error) {
        throw JsonDecodeError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(error.what())));
    }
}
} // namespace

Json parse(QByteArrayView utf8) {
    return parseBytes(utf8.data(), utf8.data() + utf8.size());
}

Json parse(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return parseBytes(utf8.constData(), utf8.constData() + utf8.size());
}

std::string dump(const Json &value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dumpText(const Json &value) {
    return QString::fromStdString(dump(value));
}

QString kindOf(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("an object");
    case Json::value_t::array:
        return QStringLiteral("a list");
    case Json::value_t::string:
        return QStringLiteral("a text");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("an integer");
    case Json::value_t::number_float:
        return QStringLiteral("a real number");
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return QStringLiteral("an unknown value");
}

QString toQString(const std::string &utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString &text) {
    return text.toStdString();
}

namespace {
[[noreturn]] void wrongKind(const char *expected, const Json &j) {
    throw JsonDecodeError(QStringLiteral("expected %1, got %2").arg(QLatin1String(expected), kindOf(j)));
}

const std::string &stringOf(const Json &j, const char *expected) {
    if (!j.is_string())
        wrongKind(expected, j);
    return j.get_ref<const std::string &>();
}

qint64 integerOf(const Json &j, const char *expected) {
    if (j.is_number_unsigned()) {
        const auto value = j.get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw JsonDecodeError(QStringLiteral("integer out of range"));
        return qint64(value);
    }
    if (!j.is_number_integer())
        wrongKind(expected, j);
    return j.get<std::int64_t>();
}
} // namespace

qint64 Codec<qint64>::decode(const Json &j) {
    return integerOf(j, "an integer");
}

double Codec<double>::decode(const Json &j) {
    if (!j.is_number())
        wrongKind("a number", j);
    return j.get<double>();
}

QString Codec<QString>::decode(const Json &j) {
    return toQString(stringOf(j, "a text"));
}

bool Codec<bool>::decode(const Json &j) {
    if (!j.is_boolean())
        wrongKind("a boolean", j);
    return j.get<bool>();
}

Timestamp Codec<Timestamp>::decode(const Json &j) {
    const QString text = toQString(stringOf(j, "a timestamp text"));
    if (auto parsed = Timestamp::parseIso8601(text))
        return *parsed;
    throw JsonDecodeError(QStringLiteral("invalid timestamp \"%1\"").arg(text.left(64)));
}

QByteArray Codec<QByteArray>::decode(const Json &j) {
    const std::string &text = stringOf(j, "a Base64 text");
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw JsonDecodeError(QStringLiteral("invalid Base64 text"));
    return *result;
}

std::chrono::milliseconds Codec<std::chrono::milliseconds>::decode(const Json &j) {
    return std::chrono::milliseconds(integerOf(j, "an integer count of milliseconds"));
}

QUuid Codec<QUuid>::decode(const Json &j) {
    const QString text = toQString(stringOf(j, "a UUID text"));
    const QUuid uuid = QUuid::fromString(text);
    // QUuid reads anything it cannot parse as the null UUID; only the real null text may give it.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        throw JsonDecodeError(QStringLiteral("invalid UUID text"));
    return uuid;
}

} // namespace corvane::json
