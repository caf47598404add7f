/*
 * Exercises the backend protocol layer. It covers JSON decoding and encoding of the record types,
 * enums, lists and optionals, and the className/data envelope read by decodeWithType. It also
 * covers error texts from json::parse and the typed decoders, ISO 8601 timestamps, and record
 * value semantics. Most tests are data-driven: a _data slot builds rows and the paired slot
 * fetches and checks them. Round trips decode text with Protocol::decode and re-encode it with
 * ProtocolSerializer, comparing against expected JSON normalised through json::parse and
 * json::dumpText. Rows from token_fixture check that parse errors never echo pieces of a damaged
 * session answer.
 */
#include "backend_client/corvane_be_client/protocol.h"
#include "token_fixture.h"

#include <QTest>
#include <QTimeZone>
#include <functional>

using namespace corvane;
using namespace corvane::backend;

namespace {

using RoundTrip = std::function<QString(const QString &)>;

// Builds a type-erased decode-then-encode function for T so rows of different types fit one QTest
// column. A decoding failure throws when the function is called, not when the row is built.
template <typename T>
RoundTrip roundTrip() {
    return [](const QString &text) {
        return ProtocolSerializer::encode(Protocol::decode<T>(text));
    };
}

// Shared fixture texts reused across round trips, envelopes and failure rows.
const QString kCountry = QStringLiteral(R"({"id":2,"name":"Serbia","code":"RS"})");
const QString kCity = QStringLiteral(R"({"id":3,"name":"Novi Sad","countryId":2})");
// kLocation embeds kCountry and kCity through arg(). It must stay below both, since
// namespace-scope initialisers in one file run in order.
const QString kLocation = QStringLiteral(R"({"id":1,"country":%1,"city":%2})").arg(kCountry, kCity);
const QString kDeviceInfo = QStringLiteral(
    R"({"serialNumber":"C02X","udid":"U-1","model":"MacBookPro18,1","name":"Ana’s Mac","system":0})");
// The timestamps already carry three fractional digits and a Z, the form the encoder writes, so
// this record round-trips exactly.
const QString kUserDevice = QStringLiteral(
    R"({"id":7,"name":"Mac","serialNumber":"C02X","udid":"U-1","model":"Mac14,2","system":0,"isDefault":true,)"
    R"("addedAt":"2024-03-05T08:09:10.123Z","lastUpdated":"2024-03-06T00:00:00.000Z"})");

// Shorthand for UTF-8 literals in data rows, needed where the text holds non-ASCII characters such
// as é.
QString S(const char *text) {
    return QString::fromUtf8(text);
}

// Expected texts pass through json::parse and json::dumpText, so a row is compared in dumpText's
// form rather than exactly as typed.
QString jsonOf(const QString &text) {
    return json::dumpText(json::parse(text));
}

} // namespace

class TestProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripEveryClass_data() {
        QTest::addColumn<RoundTrip>("trip");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // When no expected text is given, the input itself is expected back, so the type must
        // re-encode it unchanged. An explicit expected covers rows where decoding normalises the
        // data.
        auto row = [](const char *name, RoundTrip trip, const QString &input, const QString &expected = {}) {
            QTest::newRow(name) << trip << input << (expected.isEmpty() ? jsonOf(input) : jsonOf(expected));
        };
        row("AuthSession", roundTrip<authorization::AuthSession>(),
            QStringLiteral(R"({"access":"a","refresh":"r"})"));
        row("LoginInput", roundTrip<authorization::LoginInput>(),
            QStringLiteral(R"({"access":"a","refresh":"r","deviceInfo":%1})").arg(kDeviceInfo));
        row("RefreshTokenInput", roundTrip<authorization::RefreshTokenInput>(),
            QStringLiteral(R"({"access":"a","refresh":"r"})"));
        row("AuthException", roundTrip<authorization::AuthException>(),
            QStringLiteral(R"({"message":"expired","errorType":0})"));
        row("JobPosition", roundTrip<company::JobPosition>(),
            QStringLiteral(R"({"id":1,"translation":"t","value":"v"})"));
        row("Office", roundTrip<company::Office>(),
            QStringLiteral(R"({"id":1,"countryCode":"RS","address":"Main 1"})"));
        row("OrgUnit", roundTrip<company::OrgUnit>(), QStringLiteral(R"({"id":1,"typeId":2,"name":"QA"})"));
        row("OrgUnitType", roundTrip<company::OrgUnitType>(),
            QStringLiteral(R"({"id":1,"value":"v","valueEn":"e","valueRu":"р","typeColor":"#fff"})"));
        row("ProfessionalLevel", roundTrip<company::ProfessionalLevel>(),
            QStringLiteral(R"({"id":1,"translation":"t","value":"v"})"));
        row("WorkFormat", roundTrip<company::WorkFormat>(),
            QStringLiteral(R"({"id":1,"translation":"t","value":"v"})"));
        row("DeviceInfo", roundTrip<devices::DeviceInfo>(), kDeviceInfo);
        row("UserDevice", roundTrip<devices::UserDevice>(), kUserDevice);
        // A null udid and an absent udid both decode. The absent one is written back as an
        // explicit null, so both rows share one expected text.
        row("UserDevice null udid", roundTrip<devices::UserDevice>(),
            QString(kUserDevice)
                .replace(QStringLiteral(R"("udid":"U-1")"), QStringLiteral(R"("udid":null)")));
        row("UserDevice missing udid", roundTrip<devices::UserDevice>(),
            QString(kUserDevice).replace(QStringLiteral(R"("udid":"U-1",)"), QString()),
            QString(kUserDevice)
                .replace(QStringLiteral(R"("udid":"U-1")"), QStringLiteral(R"("udid":null)")));
        row("DeviceConnectionStatus", roundTrip<devices::DeviceConnectionStatus>(),
            QStringLiteral(R"({"ip":"1.2.3.4","location":%1,"dateTime":"2024-03-05T08:09:10.000Z"})")
                .arg(kLocation));
        // An absent location re-encodes as null, and a timestamp without fractions gains .000 on
        // the way back.
        row("DeviceConnectionStatus without location", roundTrip<devices::DeviceConnectionStatus>(),
            QStringLiteral(R"({"ip":"1.2.3.4","dateTime":"2024-03-05T08:09:10Z"})"),
            QStringLiteral(R"({"ip":"1.2.3.4","location":null,"dateTime":"2024-03-05T08:09:10.000Z"})"));
        // updatedAt has six fractional digits, and the round trip is expected to keep all of them.
        row("User", roundTrip<employee::User>(),
            QStringLiteral(
                R"({"id":1,"hrmId":2,"email":"a@b.c","firstNameRu":"Анна","firstNameEn":"Anna",)"
                R"("lastNameRu":"П","lastNameEn":"P","professionalLevel":{"id":1,"translation":"t","value":"v"},)"
                R"("jobPosition":null,"workFormat":null,"office":{"id":1,"countryCode":"RS","address":"x"},)"
                R"("department":{"id":1,"typeId":2,"name":"D"},"unit":null,"division":null,)"
                R"("linkProfilePicture":"https://p","linkProfilePictureMini":null,)"
                R"("createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-02T00:00:00.000001Z"})"));
        row("UserInputTesting", roundTrip<employee::UserInputTesting>(),
            QStringLiteral(
                R"({"hrmId":2,"email":"e","status":1,"firstNameRu":"a","firstNameEn":"b","lastNameRu":"c",)"
                R"("lastNameEn":"d","professionalLevelId":1,"jobPositionId":null,"workFormatId":3,)"
                R"("officeId":null,"departmentId":4,"unitId":null,"divisionId":5,)"
                R"("linkProfilePicture":null,"linkProfilePictureMini":"m"})"));
        row("Country", roundTrip<location::Country>(), kCountry);
        row("City", roundTrip<location::City>(), kCity);
        row("Location", roundTrip<location::Location>(), kLocation);
        row("ServerException", roundTrip<ServerException>(),
            QStringLiteral(R"({"message":"m","errorType":4})"));
        // Unknown keys, even ones holding nested objects and nulls, are ignored on decode and so
        // disappear from the output.
        row("AuthSession with keys it does not know", roundTrip<authorization::AuthSession>(),
            QStringLiteral(R"({"access":"a","expiresIn":3600,"refresh":"r","scope":{"x":[1,null]}})"),
            QStringLiteral(R"({"access":"a","refresh":"r"})"));
        row("list of UserDevice", roundTrip<QList<devices::UserDevice>>(),
            QLatin1Char('[') + kUserDevice + QLatin1Char(']'));
        // An empty JSON list decodes to an empty QList and encodes back as [].
        row("empty list of UserDevice", roundTrip<QList<devices::UserDevice>>(), QStringLiteral("[]"));
        row("list of City", roundTrip<QList<location::City>>(), QLatin1Char('[') + kCity + QLatin1Char(']'));
        row("list of Country", roundTrip<QList<location::Country>>(),
            QLatin1Char('[') + kCountry + QLatin1Char(']'));
        row("list of Location", roundTrip<QList<location::Location>>(),
            QLatin1Char('[') + kLocation + QLatin1Char(']'));
        // Enums travel as bare index numbers.
        row("OperatingSystem", roundTrip<devices::OperatingSystem>(), QStringLiteral("6"));
        row("DeviceOwnership", roundTrip<devices::DeviceOwnership>(), QStringLiteral("1"));
        row("KeyCloakExceptionType", roundTrip<KeyCloakExceptionType>(), QStringLiteral("7"));
        row("optional absent", roundTrip<std::optional<location::City>>(), QStringLiteral("null"));
        // An out-of-range index inside an optional reads as absent and re-encodes as null. The
        // same index inside a UserDevice fails the whole record instead.
        row("optional enum out of range reads absent", roundTrip<std::optional<devices::OperatingSystem>>(),
            QStringLiteral("7"), QStringLiteral("null"));
    }
    void roundTripEveryClass() {
        QFETCH(RoundTrip, trip);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // Both sides are normalised texts, so key order and spacing in the input rows do not
        // matter here.
        QCOMPARE(trip(input), expected);
    }

    // Unlike the round-trip rows, this expected text is compared verbatim. Keys must therefore
    // appear in field declaration order, with DeviceInfo nested inline and macos written as 0.
    void loginInputKeysInDeclarationOrder() {
        const devices::DeviceInfo info({.serialNumber = QStringLiteral("S"),
                                        .udid = QStringLiteral("U"),
                                        .model = QStringLiteral("M"),
                                        .name = QStringLiteral("N"),
                                        .system = devices::OperatingSystem::macos});
        const authorization::LoginInput input(
            {.access = QStringLiteral("a"), .refresh = QStringLiteral("r"), .deviceInfo = info});
        QCOMPARE(input.toString(),
                 QStringLiteral(
                     R"({"access":"a","refresh":"r","deviceInfo":{"serialNumber":"S","udid":"U","model":"M",)"
                     R"("name":"N","system":0}})"));
    }

    // Each lambda must throw JsonDecodeError. An empty message means the row checks only that the
    // throw happens.
    void decodingFailures_data() {
        QTest::addColumn<std::function<void()>>("decode");
        QTest::addColumn<QString>("message");
        using F = std::function<void()>;
        // Decoding through Protocol reports a failure generically as "No deserialization found for
        // type X" and does not name the field that failed.
        QTest::newRow("OS index 7 fails the whole UserDevice") << F([] {
            Protocol::decode<devices::UserDevice>(
                QString(kUserDevice)
                    .replace(QStringLiteral(R"("system":0)"), QStringLiteral(R"("system":7)")));
        }) << QStringLiteral("No deserialization found for type UserDevice");
        QTest::newRow("missing required field")
            << F([] { Protocol::decode<authorization::AuthSession>(QStringLiteral(R"({"access":"a"})")); })
            << QStringLiteral("No deserialization found for type AuthSession");
        // Calling a module's own deserialize directly gives the detailed message, naming the
        // record, the field and the JSON type it found.
        QTest::newRow("module reader names the field") << F([] {
            authorization::Protocol::instance().deserialize<authorization::AuthSession>(
                json::parse(QStringLiteral(R"({"access":"a","refresh":5})")));
        }) << QStringLiteral("AuthSession.refresh: expected a text, got an integer");
        // 1.0 counts as a real number despite its integral value, so it is rejected where an
        // integer id is required.
        QTest::newRow("real number where an integer is required") << F([] {
            Protocol::decode<location::City>(QStringLiteral(R"({"id":1.0,"name":"n","countryId":2})"));
        }) << QStringLiteral("No deserialization found for type City");
        QTest::newRow("text where a boolean is required")
            << F([] { Protocol::decode<bool>(QStringLiteral(R"("true")")); })
            << QStringLiteral("expected a boolean, got a text");
        // This is 2^64−1, which exceeds qint64, so the number is rejected rather than wrapped.
        QTest::newRow("integer beyond 64 bits")
            << F([] { Protocol::decode<qint64>(QStringLiteral("18446744073709551615")); })
            << QStringLiteral("integer out of range");
        QTest::newRow("not ISO 8601")
            << F([] { Protocol::decode<Timestamp>(QStringLiteral(R"("05/03/2024")")); })
            << QStringLiteral("invalid timestamp \"05/03/2024\"");
        // Type names in messages use List<...> for lists and a trailing ? for optionals. An object
        // where a list is expected fails with the list's name.
        QTest::newRow("list expected")
            << F([] { Protocol::decode<QList<devices::UserDevice>>(QStringLiteral("{}")); })
            << QStringLiteral("No deserialization found for type List<UserDevice>");
        QTest::newRow("unknown type")
            << F([] { Protocol::decode<std::optional<QList<location::City>>>(QStringLiteral("[]")); })
            << QStringLiteral("No deserialization found for type List<City>?");
        // Envelope lookup goes by module path. A feature class needs its module prefix to be
        // found. The message names only the last segment, so devices.Foo reports Foo.
        QTest::newRow("unknown class name")
            << F([] { Protocol::decodeWithType(QStringLiteral(R"({"className":"Foo","data":{}})")); })
            << QStringLiteral("No deserialization found for type named Foo");
        QTest::newRow("bare name of a feature class") << F([] {
            Protocol::decodeWithType(QStringLiteral(R"({"className":"DeviceConnectionStatus","data":{}})"));
        }) << QStringLiteral("No deserialization found for type named DeviceConnectionStatus");
        QTest::newRow("unknown name inside a module")
            << F([] { Protocol::decodeWithType(QStringLiteral(R"({"className":"devices.Foo","data":{}})")); })
            << QStringLiteral("No deserialization found for type named Foo");
        QTest::newRow("envelope not an object") << F([] { Protocol::decodeWithType(QStringLiteral("[1]")); })
                                                << QStringLiteral("Expected a JSON object, got a list");
        QTest::newRow("envelope without className")
            << F([] { Protocol::decodeWithType(QStringLiteral(R"({"data":1})")); })
            << QStringLiteral("A class-name envelope needs a \"className\" text");
        // Invalid JSON text: only the exception type is checked, since parse message formats are
        // covered by their own test.
        QTest::newRow("not JSON") << F([] { Protocol::decodeWithType(QStringLiteral("{")); }) << QString();
        // An enum named in an envelope rejects an index it has no value for and names the enum in
        // the message.
        QTest::newRow("enum index out of range in an envelope") << F([] {
            Protocol::decodeWithType(QStringLiteral(R"({"className":"ServerExceptionType","data":5})"));
        }) << QStringLiteral("ServerExceptionType: no value with index 5");
        QTest::newRow("invalid Base64") << F([] { Protocol::decode<QByteArray>(QStringLiteral(R"("@@@")")); })
                                        << QStringLiteral("invalid Base64 text");
        QTest::newRow("invalid UUID") << F([] { Protocol::decode<QUuid>(QStringLiteral(R"("not-a-uuid")")); })
                                      << QStringLiteral("invalid UUID text");
        // Only the exception type is checked, so the row passes whether the failure comes from the
        // nesting depth or from a list standing where an integer is expected.
        QTest::newRow("too deep") << F([] {
            Protocol::decode<qint64>(QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']')));
        }) << QString();
    }
    void decodingFailures() {
        QFETCH(std::function<void()>, decode);
        QFETCH(QString, message);
        try {
            decode();
            // QFAIL returns from the test function rather than throwing, so the catch below sees
            // only decoder exceptions.
            QFAIL("decoding succeeded");
        } catch (const JsonDecodeError &error) {
            if (!message.isEmpty())
                QCOMPARE(error.text(), message);
        }
    }

    void parseErrorsSayWhereAndWhat_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut literal") << QByteArray("tru")
                                     << S("Invalid JSON at line 1, column 4 (byte offset 3): "
                                          "syntax error while parsing value - invalid literal");
        QTest::newRow("on the second line") << QByteArray("{\n  \"a\": x\n}")
                                            << S("Invalid JSON at line 2, column 8 (byte offset 9): "
                                                 "syntax error while parsing value - invalid literal");
        QTest::newRow("unexpected token")
            << QByteArray("[1,]")
            << S("Invalid JSON at line 1, column 4 (byte offset 3): syntax error while parsing value - "
                 "unexpected ']'; expected '[', '{', or a literal");
        // The message gives position and reason only; the unfinished string's contents never
        // appear in it.
        QTest::newRow("open string") << QByteArray("{\"k\":\"secret")
                                     << S("Invalid JSON at line 1, column 13 (byte offset 12): syntax error "
                                          "while parsing value - invalid string: missing closing quote");
        // Trailing text after a complete value is an error at its first byte, offset 3.
        QTest::newRow("text after the value") << QByteArray("{} secret")
                                              << S("Invalid JSON at line 1, column 4 (byte offset 3): "
                                                   "syntax error while parsing value - invalid literal");
        // 1e999 overflows a double. The reported offset 5 is the number's last digit.
        QTest::newRow("number beyond a double")
            << QByteArray("[1e999]")
            << S("Invalid JSON at line 1, column 6 (byte offset 5): number out of range");
        QTest::newRow("empty")
            << QByteArray()
            << S("Invalid JSON at line 1, column 1 (byte offset 0): syntax error while "
                 "parsing value - unexpected end of input; expected '[', '{', or a literal");
    }
    // The byte-array and QString overloads of json::parse must give identical text. The inputs are
    // ASCII, so byte and character positions agree.
    void parseErrorsSayWhereAndWhat() {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        // Confirms that a throw happens at all. The try blocks below compare text only if one
        // does.
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, json::parse(input));
        try {
            json::parse(input);
        } catch (const JsonDecodeError &error) {
            QCOMPARE(error.text(), message);
        }
        try {
            json::parse(QString::fromUtf8(input));
        } catch (const JsonDecodeError &error) {
            QCOMPARE(error.text(), message);
        }
    }

    void parseErrorsHideTokens_data() { token_fixture::addDamagedSessionRows(); }
    // Every damaged-session row is fed to four readers: raw parse of bytes, raw parse of text,
    // typed decode and envelope decode. Each must fail with a parse error whose text() and what()
    // hold no leaked piece.
    void parseErrorsHideTokens() {
        QFETCH(QByteArray, input);
        const QString envelope = QStringLiteral(R"({"className":"authorization.AuthSession","data":%1)")
                                     .arg(QString::fromUtf8(input));
        const QList<std::function<void()>> readers = {
            [&] { json::parse(input); },
            [&] { json::parse(QString::fromUtf8(input)); },
            [&] { Protocol::decode<authorization::AuthSession>(input); },
            [&] { Protocol::decodeWithType(envelope); },
        };
        for (const auto &read : readers) {
            try {
                read();
                QFAIL("the damaged answer was read");
            } catch (const JsonDecodeError &error) {
                // The failure must come from the JSON parser itself, not from a later typed step,
                // for every reader.
                QVERIFY2(error.text().startsWith(QStringLiteral("Invalid JSON at line ")),
                         qPrintable(error.text()));
                QCOMPARE(token_fixture::leakedPiece(error.text()), QString());
                QCOMPARE(token_fixture::leakedPiece(QString::fromUtf8(error.what())), QString());
            }
        }
    }

    void envelopes() {
        // decodeWithType returns a ProtocolValue. is<T>() tests the held type, and get<T>() yields
        // a pointer-like result that is dereferenced here.
        const ProtocolValue status = Protocol::decodeWithType(
            QStringLiteral(
                R"({"className":"devices.DeviceConnectionStatus","data":{"ip":"9.9.9.9","location":%1,)"
                R"("dateTime":"2024-03-05T08:09:10Z"}})")
                .arg(kLocation));
        QVERIFY(status.is<devices::DeviceConnectionStatus>());
        QCOMPARE(status.get<devices::DeviceConnectionStatus>()->location()->city().name(),
                 QStringLiteral("Novi Sad"));
        // An ordinary record is not flagged as a protocol exception.
        QVERIFY(!status.protocolException());

        // Module prefixes can nest: authorization.devices.DeviceInfo still resolves to the devices
        // DeviceInfo decoder.
        const ProtocolValue nested = Protocol::decodeWithType(
            QStringLiteral(R"({"className":"authorization.devices.DeviceInfo","data":%1})").arg(kDeviceInfo));
        QCOMPARE(nested.get<devices::DeviceInfo>()->name(), QStringLiteral("Ana’s Mac"));

        const ProtocolValue error = Protocol::decodeWithType(
            QStringLiteral(R"({"className":"ServerException","data":{"message":"m","errorType":4}})"));
        // A decoded server exception is flagged by protocolException(). raise() then throws it as
        // its concrete type with its fields intact.
        QVERIFY(error.protocolException());
        try {
            error.raise();
            QFAIL("not raised");
        } catch (const ServerException &raised) {
            QCOMPARE(raised.errorType(), ServerExceptionType::internal);
            QCOMPARE(raised.message(), QStringLiteral("m"));
        }

        // An AuthException inside an envelope also counts as a protocol exception.
        const ProtocolValue auth = Protocol::decodeWithType(QStringLiteral(
            R"({"className":"authorization.AuthException","data":{"message":"x","errorType":0}})"));
        QVERIFY(auth.is<authorization::AuthException>());
        QVERIFY(auth.protocolException());

        const ProtocolValue devices = Protocol::decodeWithType(
            QStringLiteral(R"({"className":"devices.UserDevice","data":%1})").arg(kUserDevice));
        QCOMPARE(devices.get<devices::UserDevice>()->id(), 7);
    }

    // decodeWithType also accepts primitive type names. Re-encoding through whichever get<T>()
    // matches checks both the chosen C++ type and its encoding.
    void primitivesByName_data() {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("int") << S("int") << S("42") << S("42");
        // An integer read as double re-encodes as 3.0, which shows it was stored as a double
        // rather than an integer.
        QTest::newRow("double accepts an integer") << S("double") << S("3") << S("3.0");
        QTest::newRow("String") << S("String") << S(R"("é")") << S(R"("é")");
        QTest::newRow("bool") << S("bool") << S("false") << S("false");
        // Offsets are normalised to UTC: 10:09:10.5+02:00 becomes 08:09:10.500Z.
        QTest::newRow("DateTime with offset")
            << S("DateTime") << S(R"("2024-03-05T10:09:10.5+02:00")") << S(R"("2024-03-05T08:09:10.500Z")");
        QTest::newRow("ByteData") << S("ByteData") << S(R"("AAEC")") << S(R"("AAEC")");
        QTest::newRow("Duration") << S("Duration") << S("1500") << S("1500");
        QTest::newRow("UuidValue") << S("UuidValue") << S(R"("123e4567-e89b-12d3-a456-426614174000")")
                                   << S(R"("123e4567-e89b-12d3-a456-426614174000")");
        // Primitive names also resolve under a module prefix.
        QTest::newRow("inside a module") << S("location.int") << S("5") << S("5");
    }
    void primitivesByName() {
        QFETCH(QString, className);
        QFETCH(QString, data);
        QFETCH(QString, encoded);
        const ProtocolValue value =
            Protocol::decodeWithType(QStringLiteral(R"({"className":"%1","data":%2})").arg(className, data));
        QString text;
        // qint64 is tried before double, so an int row never reaches the double branch. If no
        // branch matches, text stays empty and the comparison fails.
        if (auto v = value.get<qint64>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<double>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<QString>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<bool>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<Timestamp>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<QByteArray>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<std::chrono::milliseconds>())
            text = ProtocolSerializer::encode(*v);
        else if (auto v = value.get<QUuid>())
            text = ProtocolSerializer::encode(*v);
        QCOMPARE(text, encoded);
    }

    void timestamps_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("encoded");
        // The output has at least three fractional digits, keeps up to six, and drops any seventh
        // without rounding: .1234569 gives .123456.
        QTest::newRow("zulu") << S("2024-03-05T08:09:10Z") << S("2024-03-05T08:09:10.000Z");
        QTest::newRow("milliseconds") << S("2024-03-05T08:09:10.123Z") << S("2024-03-05T08:09:10.123Z");
        QTest::newRow("microseconds kept")
            << S("2024-03-05T08:09:10.123456Z") << S("2024-03-05T08:09:10.123456Z");
        QTest::newRow("beyond microseconds dropped")
            << S("2024-03-05T08:09:10.1234569Z") << S("2024-03-05T08:09:10.123456Z");
        // Subtracting the offset reaches UTC: 00:30 at −01:30 becomes 02:00Z.
        QTest::newRow("negative offset") << S("2024-03-05T00:30:00-01:30") << S("2024-03-05T02:00:00.000Z");
        QTest::newRow("compact offset") << S("2024-03-05T08:09:10+0100") << S("2024-03-05T07:09:10.000Z");
        // The offset can carry the time across a year: 23:30 at −01:00 on 31 December is 00:30Z on
        // 1 January.
        QTest::newRow("day change") << S("2024-12-31T23:30:00-01:00") << S("2025-01-01T00:30:00.000Z");
        QTest::newRow("leap day") << S("2024-02-29T12:00:00Z") << S("2024-02-29T12:00:00.000Z");
        // Times before 1970 keep their microseconds unchanged.
        QTest::newRow("before the epoch")
            << S("1969-12-31T23:59:59.999999Z") << S("1969-12-31T23:59:59.999999Z");
        // Hours and minutes without seconds are accepted, and seconds read as 00.
        QTest::newRow("date only is midnight UTC with a zone")
            << S("2024-03-05T00:00Z") << S("2024-03-05T00:00:00.000Z");
    }
    void timestamps() {
        QFETCH(QString, input);
        QFETCH(QString, encoded);
        const auto parsed = Timestamp::parseIso8601(input);
        QVERIFY(parsed);
        QCOMPARE(parsed->toIso8601(), encoded);
    }

    // Without a zone suffix the text is read in local time. The expected value is built the same
    // way and converted to UTC, so the test holds in any host time zone.
    void timestampWithoutZoneIsLocalTime() {
        const auto parsed = Timestamp::parseIso8601(u"2024-03-05T08:09:10");
        QVERIFY(parsed);
        const QDateTime local(QDate(2024, 3, 5), QTime(8, 9, 10), Qt::LocalTime);
        QCOMPARE(parsed->toDateTime(), local.toUTC());
    }

    void invalidTimestamps_data() {
        QTest::addColumn<QString>("input");
        // Rejected inputs cover empty and partial dates, month 13, February 29 in a non-leap year,
        // hour 24, minute 60, an empty fraction, trailing junk, an offset beyond 24 hours and
        // full-width digits.
        for (const char *text : {"", "2024", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
                                 "2024-03-05T24:00:00Z", "2024-03-05T08:60:00Z", "2024-03-05T08:09:10.Z",
                                 "2024-03-05T08:09:10Zjunk", "2024-03-05T08:09:10+25:00", "２０２４-03-05"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void invalidTimestamps() {
        QFETCH(QString, input);
        QVERIFY(!Timestamp::parseIso8601(input));
    }

    void encoderConversions() {
        // Integer-keyed maps encode as a list of k/v objects in ascending key order, so insertion
        // order 2, 1 comes out as 1, 2. Text-keyed maps become plain JSON objects.
        QMap<qint64, QString> byNumber{{2, QStringLiteral("b")}, {1, QStringLiteral("a")}};
        QCOMPARE(ProtocolSerializer::encode(byNumber),
                 QStringLiteral(R"([{"k":1,"v":"a"},{"k":2,"v":"b"}])"));
        QMap<QString, qint64> byText{{QStringLiteral("x"), 1}};
        QCOMPARE(ProtocolSerializer::encode(byText), QStringLiteral(R"({"x":1})"));
        // Bytes go out as Base64: 00 01 02 encodes as AAEC.
        QCOMPARE(ProtocolSerializer::encode(QByteArray("\x00\x01\x02", 3)), QStringLiteral(R"("AAEC")"));
        QCOMPARE(ProtocolSerializer::encode(std::chrono::milliseconds(2500)), QStringLiteral("2500"));
        // 09:09:10.007 at an offset of +3600 seconds is written as 08:09:10.007Z.
        QCOMPARE(ProtocolSerializer::encode(Timestamp::fromDateTime(
                     QDateTime(QDate(2024, 3, 5), QTime(9, 9, 10, 7), QTimeZone(3600)))),
                 QStringLiteral(R"("2024-03-05T08:09:10.007Z")"));
        // An empty optional encodes as null.
        QCOMPARE(ProtocolSerializer::encode(std::optional<QString>()), QStringLiteral("null"));
    }

    void recordsAreValues() {
        const location::City a({.id = 1, .name = QStringLiteral("A"), .countryId = 2});
        // copyWith edits a copy of the fields and leaves the source unchanged. Equality and qHash
        // follow the field values.
        const location::City b = a.copyWith([](location::City::Fields &f) { f.name = QStringLiteral("B"); });
        QCOMPARE(a.name(), QStringLiteral("A"));
        QCOMPARE(b.name(), QStringLiteral("B"));
        QVERIFY(a != b);
        QVERIFY(a == location::City({.id = 1, .name = QStringLiteral("A"), .countryId = 2}));
        QCOMPARE(qHash(a), qHash(location::City({.id = 1, .name = QStringLiteral("A"), .countryId = 2})));
        QVERIFY(qHash(a) != qHash(b));
        // recordText lists fields in declaration order. enumValueName writes private for the
        // enumerator private_, since private is a C++ keyword.
        QCOMPARE(record::recordText(a), QStringLiteral("City(id: 1, name: A, countryId: 2)"));
        QCOMPARE(enumValueName(devices::DeviceOwnership::private_),
                 QStringLiteral("DeviceOwnership.private"));
    }

    // instance() returns one shared object per protocol, checked by comparing addresses.
    void moduleInstancesAreShared() {
        QCOMPARE(&devices::Protocol::instance(), &devices::Protocol::instance());
        QCOMPARE(&Protocol::instance(), &Protocol::instance());
    }
};

// Runs the tests with a core application object and no GUI.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
