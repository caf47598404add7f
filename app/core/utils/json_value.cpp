/*
 * Reads JSON text into Json values through a SAX reader that caps nesting and turns parser faults
 * into JsonDecodeError messages with line, column and byte offset, and writes values back as
 * compact text. Below that, the Codec decoders check the JSON kind before reading, and a wrong
 * kind raises "expected X, got Y" in kindOf's wording.
 */
#include "json_value.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace corvane::json {

namespace {
// Limit on open objects and arrays that BoundedDomReader tracks while parsing.
constexpr int kMaxDepth = 256;

// The parser's own words for a fault, without the piece of input it quotes after "last read:":
// for a cut-off answer or a damaged stored session that piece is part of a token.
QString faultOf(const Json::exception &error) {
    // The library's id for a number too large to store; it gets its own fixed message.
    constexpr int kNumberOverflow = 406;
    if (error.id == kNumberOverflow)
        return QStringLiteral("number out of range");
    const std::string_view what(error.what());
    const auto start = what.find("syntax error");
    // Any fault without the parser's syntax-error wording gets a generic message.
    if (start == std::string_view::npos)
        return QStringLiteral("not valid JSON");
    std::string_view fault = what.substr(start);
    // For example "syntax error while parsing value - invalid literal; last read: 'tru'" keeps
    // only the part before "; last read:".
    if (const auto quoted = fault.find("; last read:"); quoted != std::string_view::npos)
        fault = fault.substr(0, quoted);
    return QString::fromUtf8(fault.data(), qsizetype(fault.size()));
}

// Builds the value as the library's own DOM reader does, caps nesting, and keeps where and why parsing
// stopped instead of the library's message.
class BoundedDomReader : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

    // Passing false turns off the base's exceptions, so faults arrive through parse_error rather
    // than being thrown.
    explicit BoundedDomReader(Json &result) : Base(result, false) {}

    // The depth check runs before the base builds the container, so a container past the limit is
    // never added.
    bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
    bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
    bool end_object() {
        // Each close matches an open that enter() accepted, so the count returns to 0 at the end
        // of a valid document.
        --m_depth;
        return Base::end_object();
    }
    bool end_array() {
        --m_depth;
        return Base::end_array();
    }
    // Returning false stops sax_parse, which then returns false to parseBytes.
    bool parse_error(std::size_t position, const std::string &, const Json::exception &error) {
        m_position = position;
        m_fault = faultOf(error);
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    // How many bytes the parser had read, the faulty one included.
    std::size_t position() const { return m_position; }
    const QString &fault() const { return m_fault; }

private:
    // Refusing a container sets m_tooDeep; parseBytes checks it first, since that stop never
    // reaches parse_error and leaves no fault text.
    bool enter() {
        if (m_depth > kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        ++m_depth;
        return true;
    }

    int m_depth = 0;
    bool m_tooDeep = false;
    std::size_t m_position = 0;
    QString m_fault;
};

Json parseBytes(const char *begin, const char *end) {
    Json result;
    BoundedDomReader reader(result);
    if (Json::sax_parse(begin, end, &reader))
        return result;
    if (reader.tooDeep())
        throw JsonDecodeError(QStringLiteral("JSON nests deeper than %1 levels").arg(kMaxDepth));
    const std::string_view input(begin, std::size_t(end - begin));
    const std::size_t offset = std::min(reader.position() > 0 ? reader.position() - 1 : 0, input.size());
    const std::string_view before = input.substr(0, offset);
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const auto lineStart = before.rfind('\n');
    // Columns count from 1: with no newline before the fault, offset 0 is column 1.
    const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
    throw JsonDecodeError(QStringLiteral("Invalid JSON at line %1, column %2 (byte offset %3): %4")
                              .arg(line)
                              .arg(column)
                              .arg(offset)
                              .arg(reader.fault()));
}
} // namespace

Json parse(QByteArrayView utf8) {
    return parseBytes(utf8.data(), utf8.data() + utf8.size());
}

Json parse(const QString &text) {
    // The parser reads UTF-8 bytes, so the text is converted first; utf8 lives until parseBytes
    // returns.
    const QByteArray utf8 = text.toUtf8();
    return parseBytes(utf8.constData(), utf8.constData() + utf8.size());
}

std::string dump(const Json &value) {
    // Compact output (indent -1), non-ASCII kept as UTF-8, and invalid UTF-8 inside strings
    // replaced instead of raising an exception.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dumpText(const Json &value) {
    return QString::fromStdString(dump(value));
}

QString kindOf(const Json &value) {
    // Wording fits after "got" in decoder messages; binary and discarded fall through to the last
    // return.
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
    // An unsigned value above the qint64 maximum is refused, not wrapped: 9223372036854775808
    // raises "integer out of range".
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
    // is_number covers integers too, so 3 decodes as 3.0.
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
    // Only the first 64 characters are quoted, which keeps the message bounded for long input.
    throw JsonDecodeError(QStringLiteral("invalid timestamp \"%1\"").arg(text.left(64)));
}

QByteArray Codec<QByteArray>::decode(const Json &j) {
    const std::string &text = stringOf(j, "a Base64 text");
    // A character outside the Base64 alphabet aborts decoding instead of being skipped.
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw JsonDecodeError(QStringLiteral("invalid Base64 text"));
    return *result;
}

// Same integer rules as qint64: a real number such as 1.5 is refused as the wrong kind.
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
