/*
 * Tests the pieces behind session renewal. EveryIsTrue is checked on its own. TokenPayload must
 * parse three-part tokens, decode the base64url middle part as a JSON object and read the exp and
 * iat claims as whole seconds. SessionLifeTimeHelper decides refreshes from those claims against
 * an injected clock. SteppingClock fixes that clock at a chosen microsecond, can advance it on
 * each read and counts the reads, so the tests pin both the arithmetic and the number of times the
 * helper consults the clock.
 */
#include "core/utils/every_is_true.h"
#include "core/utils/token_payload.h"
#include "data/session/session_life_time_helper.h"
#include "session_tokens.h"

#include <QTest>

using namespace corvane;
using namespace corvane::testing;
using backend::authorization::AuthSession;
using std::chrono::microseconds;

namespace {

// Returns the error text, or an empty string when the token parses, so a row expecting a failure
// cannot pass on a readable token.
QString failureOf(const QString &token) {
    try {
        TokenPayload::read(token);
    } catch (const TokenPayloadError &error) {
        return error.text();
    }
    return {};
}

// A claim read as a number, or "error" when the read fails.
QVariant claimOf(const QByteArray &payload, qint64 (TokenPayload::*read)() const) {
    // The member pointer selects which claim to read, so one row drives both exp and iat. A
    // successful read is wrapped as qint64 to match the typed QVariants in the rows.
    try {
        return QVariant::fromValue((TokenPayload::read(tokenWithPayload(payload)).*read)());
    } catch (const TokenPayloadError &) {
        return QStringLiteral("error");
    }
}

// The tokens are built from whole-second claims relative to kNow, so every row states its times as
// offsets from kNow.
AuthSession sessionOf(qint64 issuedAt, qint64 expiresAt, qint64 refreshExpiresAt) {
    return AuthSession(
        {.access = accessToken(issuedAt, expiresAt), .refresh = refreshToken(refreshExpiresAt)});
}

// A clock that stands at `now` and moves on by `step` each time it is read.
struct SteppingClock {
    microseconds now;
    microseconds step{0};
    int reads = 0;

    // The lambda captures this, so the SteppingClock must outlive any helper built from it. Each
    // read returns the current time and then moves on by step.
    SessionLifeTimeHelper::Clock clock() {
        return [this] {
            ++reads;
            const microseconds at = now;
            now += step;
            return at;
        };
    }
};

} // namespace

class TestSessionLifetime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTrue_data() {
        QTest::addColumn<QList<bool>>("values");
        QTest::addColumn<bool>("expected");
        // An empty list counts as all true.
        QTest::newRow("empty") << QList<bool>{} << true;
        QTest::newRow("all true") << QList<bool>{true, true, true} << true;
        QTest::newRow("first false") << QList<bool>{false, true, true} << false;
        QTest::newRow("last false") << QList<bool>{true, true, false} << false;
    }
    void everyTrue() {
        QFETCH(QList<bool>, values);
        QFETCH(bool, expected);
        QCOMPARE(EveryIsTrue::everyTrue(values), expected);
    }

    void unreadableTokens_data() {
        const QString header = base64Url(R"({"alg":"none"})");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("failure");
        // An empty token and tokens with two or four dot-separated parts fail as "Invalid token".
        // The other rows have three parts and fail when the middle part is decoded, giving
        // "Invalid payload".
        QTest::newRow("empty text") << QString() << QStringLiteral("Invalid token");
        QTest::newRow("two parts") << header + QStringLiteral(".e30") << QStringLiteral("Invalid token");
        QTest::newRow("four parts") << header + QStringLiteral(".e30.sig.more")
                                    << QStringLiteral("Invalid token");
        QTest::newRow("not base64url")
            << header + QStringLiteral(".e3*0.sig") << QStringLiteral("Invalid payload");
        // '+' belongs only to the standard alphabet, so its presence alone makes the payload
        // unreadable.
        QTest::newRow("standard base64 alphabet")
            << header + QStringLiteral(".eyJhIjoiPz8_In0+.sig") << QStringLiteral("Invalid payload");
        // Five characters leave a remainder of 1 modulo 4, a length that no base64 encoding can
        // have.
        QTest::newRow("impossible length")
            << header + QStringLiteral(".e30xx.sig") << QStringLiteral("Invalid payload");
        QTest::newRow("not UTF-8") << tokenWithPayload("{\"a\":\"\xff\xfe\"}")
                                   << QStringLiteral("Invalid payload");
        // The payload must be valid UTF-8 and JSON that forms an object. A list or a string
        // holding a number is rejected.
        QTest::newRow("not JSON") << tokenWithPayload("exp=1") << QStringLiteral("Invalid payload");
        QTest::newRow("JSON list") << tokenWithPayload("[1700000000]") << QStringLiteral("Invalid payload");
        QTest::newRow("JSON text") << tokenWithPayload("\"1700000000\"") << QStringLiteral("Invalid payload");
    }
    void unreadableTokens() {
        QFETCH(QString, token);
        QFETCH(QString, failure);
        QCOMPARE(failureOf(token), failure);
    }

    void paddingIsOptional_data() {
        QTest::addColumn<QString>("payloadPart");
        // {"exp":17} takes 14 characters in base64 without its two padding characters.
        QTest::newRow("without padding") << QStringLiteral("eyJleHAiOjE3fQ");
        QTest::newRow("with padding") << QStringLiteral("eyJleHAiOjE3fQ==");
    }
    void paddingIsOptional() {
        QFETCH(QString, payloadPart);
        const TokenPayload payload =
            TokenPayload::read(QStringLiteral("h.") + payloadPart + QStringLiteral(".s"));
        QCOMPARE(payload.expiresAtSeconds(), 17);
    }

    void claims_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QVariant>("exp");
        QTest::addColumn<QVariant>("iat");
        const QVariant error = QStringLiteral("error");
        // exp accepts a real number and truncates it toward zero: 1700000000.9 gives 1700000000
        // and -1.5 gives -1. iat must be written as an integer, since 1699999700.0 fails.
        QTest::newRow("integers") << QByteArray(R"({"iat":1699999700,"exp":1700000000})")
                                  << QVariant(qint64(1700000000)) << QVariant(qint64(1699999700));
        QTest::newRow("fractional exp truncated") << QByteArray(R"({"iat":1,"exp":1700000000.9})")
                                                  << QVariant(qint64(1700000000)) << QVariant(qint64(1));
        QTest::newRow("negative exp truncated toward zero")
            << QByteArray(R"({"iat":0,"exp":-1.5})") << QVariant(qint64(-1)) << QVariant(qint64(0));
        QTest::newRow("iat written as a real number")
            << QByteArray(R"({"iat":1699999700.0,"exp":1700000000})") << QVariant(qint64(1700000000))
            << error;
        QTest::newRow("claims as text") << QByteArray(R"({"iat":"1","exp":"2"})") << error << error;
        QTest::newRow("claims missing") << QByteArray(R"({"sub":"x"})") << error << error;
        // Both values lie beyond the range of qint64 seconds, so both reads fail.
        QTest::newRow("beyond any instant")
            << QByteArray(R"({"iat":18446744073709551615,"exp":1e300})") << error << error;
    }
    void claims() {
        QFETCH(QByteArray, payload);
        QFETCH(QVariant, exp);
        QFETCH(QVariant, iat);
        QCOMPARE(claimOf(payload, &TokenPayload::expiresAtSeconds), exp);
        QCOMPARE(claimOf(payload, &TokenPayload::issuedAtSeconds), iat);
    }

    // The rows show that shouldRefresh is true when less than a tenth of the access token's
    // lifetime remains. With a 300 s lifetime, 30 s left is false and 29 s left is true.
    // canRefresh is true only while the refresh token's expiry lies after the clock, so expiry
    // exactly at the clock gives false.
    void refreshDecision_data() {
        QTest::addColumn<qint64>("issuedAgo");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<qint64>("refreshExpiresIn");
        QTest::addColumn<qint64>("extraMicroseconds"); // how far past kNow the clock stands
        QTest::addColumn<bool>("shouldRefresh");
        QTest::addColumn<bool>("canRefresh");
        QTest::newRow("300 s lifetime, 40 s left") << 260LL << 40LL << 3600LL << 0LL << false << true;
        QTest::newRow("300 s lifetime, 20 s left") << 280LL << 20LL << 3600LL << 0LL << true << true;
        QTest::newRow("exactly a tenth left") << 270LL << 30LL << 3600LL << 0LL << false << true;
        QTest::newRow("a second under a tenth") << 271LL << 29LL << 3600LL << 0LL << true << true;
        // T = 305 s, R = 30.5 s: whole seconds make it 30.5 > 30.
        QTest::newRow("remaining time truncated") << 274LL << 31LL << 3600LL << 500'000LL << true << true;
        // An access token that has already expired must still count as refreshable while its
        // refresh token lives.
        QTest::newRow("expired 10 s ago") << 310LL << -10LL << 3600LL << 0LL << true << true;
        QTest::newRow("both expired") << 4000LL << -3700LL << -100LL << 0LL << true << false;
        QTest::newRow("refresh token expires now") << 10LL << 290LL << 0LL << 0LL << false << false;
        QTest::newRow("refresh token expires a microsecond later")
            << 10LL << 290LL << 1LL << -1LL << false << true;
    }
    void refreshDecision() {
        QFETCH(qint64, issuedAgo);
        QFETCH(qint64, expiresIn);
        QFETCH(qint64, refreshExpiresIn);
        QFETCH(qint64, extraMicroseconds);
        QFETCH(bool, shouldRefresh);
        QFETCH(bool, canRefresh);
        // The clock stands at kNow shifted by extraMicroseconds and never moves, so each read sees
        // the same instant.
        SteppingClock clock{atSeconds(kNow, extraMicroseconds)};
        const SessionLifeTimeHelper helper(clock.clock());
        const AuthSession session = sessionOf(kNow - issuedAgo, kNow + expiresIn, kNow + refreshExpiresIn);
        QCOMPARE(helper.shouldRefresh(session), shouldRefresh);
        QCOMPARE(helper.canRefresh(session), canRefresh);
    }

    // The clock stands a quarter second past kNow. The age of 100.25 s plus the 199.75 s left sums
    // to the whole 300 s lifetime, and the refresh expiry is returned as its exact instant.
    void lifetimeAndRefreshExpiry() {
        SteppingClock clock{atSeconds(kNow, 250'000)};
        const SessionLifeTimeHelper helper(clock.clock());
        const AuthSession session = sessionOf(kNow - 100, kNow + 200, kNow + 3600);
        QCOMPARE(helper.tokenExpirationTime(session), std::chrono::seconds(300));
        QCOMPARE(helper.refreshTokenExpireDate(session), atSeconds(kNow + 3600));
    }

    // Each term takes its own reading of the clock: the access token's age, then its remaining time for
    // the lifetime, then its remaining time again.
    void readsTheClockForEveryTerm() {
        const AuthSession session = sessionOf(kNow - 265, kNow + 35, kNow + 3600);
        SteppingClock still{atSeconds(kNow)};
        QVERIFY(!SessionLifeTimeHelper(still.clock()).shouldRefresh(session)); // 30 > 35 is false
        QCOMPARE(still.reads, 3);

        // Readings at kNow, kNow + 5 s and kNow + 10 s: T = 265 + 30 = 295, R = 25, and 29.5 > 25.
        SteppingClock moving{atSeconds(kNow), std::chrono::seconds(5)};
        QVERIFY(SessionLifeTimeHelper(moving.clock()).shouldRefresh(session));
        QCOMPARE(moving.reads, 3);

        // tokenExpirationTime reads the clock twice, once for the age and once for the remaining
        // time. Here that is 265 s at kNow plus 30 s at kNow + 5 s, giving 295 s.
        SteppingClock lifetime{atSeconds(kNow), std::chrono::seconds(5)};
        QCOMPARE(SessionLifeTimeHelper(lifetime.clock()).tokenExpirationTime(session),
                 std::chrono::seconds(295));
        QCOMPARE(lifetime.reads, 2);
    }

    // shouldRefresh must let TokenPayloadError escape rather than fall back to a default answer.
    // canRefresh reads only the refresh token, so it still works.
    void unreadableTokenFailsTheDecision() {
        SteppingClock clock{atSeconds(kNow)};
        const SessionLifeTimeHelper helper(clock.clock());
        const AuthSession session(
            {.access = QStringLiteral("not-a-token"), .refresh = refreshToken(kNow + 10)});
        QVERIFY_THROWS_EXCEPTION(TokenPayloadError, helper.shouldRefresh(session));
        QVERIFY(helper.canRefresh(session)); // the refresh token alone is readable
    }
};

QTEST_GUILESS_MAIN(TestSessionLifetime)
#include "tst_session_lifetime.moc"
