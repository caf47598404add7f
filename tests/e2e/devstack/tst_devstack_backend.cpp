// The backend stand-in: the session from login to logout, its refusals and its keys.
#include "devstack_test.h"

using namespace devstack_test;

// Each private slot runs as one test against a devstack started once for the class. init runs
// before every test function and before every row of the data-driven ones. The tests change token
// lifetimes and the clock offset and expect them back at their starting values, so they depend on
// that reset.
class TestDevstackBackend : public DevstackTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startDevstack(); }
    void init() { resetDevstack(); }
    void cleanupTestCase() { stopDevstack(); }

    void backendSessionLifecycle();
    void backendRefusals_data();
    void backendRefusals();
    void backendLoginChecksIdentity();
    void backendRefreshAcceptsExpiredKey();
    void backendKeyLifetime_data();
    void backendKeyLifetime();
    void refreshRefusals_data();
    void refreshRefusals();
};

// Follows one session in order: sign in from a new serial, read the profile and devices, sign in
// again from the same serial, then log out. The first key is kept until after the second login, so
// the test can show that the second login ended the first session.
void TestDevstackBackend::backendSessionLifecycle() {
    const Json tokens = identityTokensFor(kMira);
    const Json session = login(tokens, QStringLiteral("NEWSERIAL001"), QStringLiteral("Мирин Mac"));
    QVERIFY(session.is_object());
    // Only "access" and "refresh" are read, and the size check means any extra member in the login
    // answer fails the test.
    QCOMPARE(session.size(), std::size_t(2));
    const QString key = text(session, "access");
    QVERIFY(!text(session, "refresh").isEmpty());

    const Response me = rpc(QStringLiteral("employee.me"), Json::object(), key);
    QCOMPARE(me.status, 200);
    const Json user = me.json();
    // Keys are collected in the order they arrive. The expected list below is not sorted, so the
    // comparison checks both the set of fields and their order.
    std::vector<std::string> keys;
    for (auto it = user.begin(); it != user.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected = {"id",
                                               "hrmId",
                                               "email",
                                               "firstNameRu",
                                               "firstNameEn",
                                               "lastNameRu",
                                               "lastNameEn",
                                               "professionalLevel",
                                               "jobPosition",
                                               "workFormat",
                                               "office",
                                               "department",
                                               "unit",
                                               "division",
                                               "linkProfilePicture",
                                               "linkProfilePictureMini",
                                               "createdAt",
                                               "updatedAt"};
    QVERIFY(keys == expected);
    // jobPosition is an object with a "translation" member, not a plain string.
    QCOMPARE(text(user.at("jobPosition"), "translation"), QStringLiteral("QA engineer"));
    QCOMPARE(text(user, "createdAt"), QStringLiteral("2022-04-11T08:00:00.000Z"));
    // The picture link from the profile is fetched as given, and its body must start with the PNG
    // signature bytes.
    const Response picture = get(QUrl(text(user, "linkProfilePicture")));
    QCOMPARE(picture.status, 200);
    QVERIFY(picture.body.startsWith("\x89PNG"));

    // The new computer is registered, after the four known ones, and is not the default.
    const Response devices = rpc(QStringLiteral("devices.myDevices"), Json::object(), key);
    QCOMPARE(devices.status, 200);
    const Json list = devices.json();
    // There are five entries: the four present before login plus the one that login registered.
    QCOMPARE(list.size(), std::size_t(5));
    // The first entry's fixed timestamp pins the order of the devices that already existed.
    QCOMPARE(text(list.at(0), "addedAt"), QStringLiteral("2023-12-31T23:30:00.000Z"));
    const Json &added = list.at(4);
    QCOMPARE(text(added, "serialNumber"), QStringLiteral("NEWSERIAL001"));
    QCOMPARE(text(added, "name"), QStringLiteral("Мирин Mac"));
    QCOMPARE(added.at("isDefault").get<bool>(), false);
    // addedAt equals lastUpdated only while the record is untouched, as it is right after it was
    // created.
    QCOMPARE(text(added, "addedAt"), text(added, "lastUpdated"));

    // Signing in again from the same computer updates it in place and ends the previous session.
    const Json again =
        login(identityTokensFor(kMira), QStringLiteral("NEWSERIAL001"), QStringLiteral("Renamed"));
    QVERIFY(again.is_object());
    const Json after = rpc(QStringLiteral("devices.myDevices"), Json::object(), text(again, "access")).json();
    QCOMPARE(after.size(), std::size_t(5));
    QCOMPARE(text(after.at(4), "name"), QStringLiteral("Renamed"));
    // The same id and an unchanged count of five show that the record was renamed, not added a
    // second time.
    QVERIFY(after.at(4).at("id") == added.at("id"));
    // The first key is still held. A replaced session is answered with 500 and ServerException,
    // not with 401 as a missing key is.
    const Response replaced = rpc(QStringLiteral("employee.me"), Json::object(), key);
    QCOMPARE(replaced.status, 500);
    QCOMPARE(text(replaced.json(), "className"), QStringLiteral("ServerException"));

    // Logout ends the session: the key is then refused with the backend's own error object.
    const QString current = text(again, "access");
    // Logout must succeed with the current key before the next call can show that the key is dead.
    QCOMPARE(rpc(QStringLiteral("authorization.logout"), Json::object(), current).status, 200);
    const Response ended = rpc(QStringLiteral("employee.me"), Json::object(), current);
    // dump compares the exact serialized object, so any change to its members, their order or the
    // message text fails here.
    QCOMPARE(ended.status, 500);
    QCOMPARE(
        dump(ended.json()),
        QByteArray(
            R"({"className":"ServerException","data":{"message":"Device session not found","errorType":3}})"));
}

// Each row gives a verb, a backend path, a raw body, the expected status and the exact expected
// body; an empty answer means the body is not compared.
void TestDevstackBackend::backendRefusals_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    // The key travels in the body's "auth" member, so a body without it is a call with no key.
    QTest::newRow("no key") << QByteArray("POST") << "/employee.me" << QByteArray(R"({"method":"call"})")
                            << 401 << QByteArray("Unauthorized");
    // A three-part string in "auth" that the backend never issued gets the same 401 as no key at
    // all.
    QTest::newRow("forged key") << QByteArray("POST") << "/devices.myDevices"
                                << QByteArray(R"({"auth":"a.b.c","method":"call"})") << 401
                                << QByteArray("Unauthorized");
    QTest::newRow("logout without key")
        << QByteArray("POST") << "/authorization.logout" << QByteArray(R"({"method":"call"})") << 401
        << QByteArray("Unauthorized");
    // "not JSON" fails on the body itself, while "other method" is valid JSON whose method is
    // something other than "call"; both get 400.
    QTest::newRow("not JSON") << QByteArray("POST") << "/employee.me" << QByteArray("auth=x") << 400
                              << QByteArray();
    QTest::newRow("other method") << QByteArray("POST") << "/employee.me"
                                  << QByteArray(R"({"method":"list"})") << 400 << QByteArray();
    QTest::newRow("unknown endpoint") << QByteArray("POST") << "/employee.fire"
                                      << QByteArray(R"({"method":"call"})") << 404 << QByteArray();
    QTest::newRow("GET") << QByteArray("GET") << "/employee.me" << QByteArray() << 405 << QByteArray();
    // Login needs no key, so a login without "input" gets 400 rather than 401.
    QTest::newRow("login without input") << QByteArray("POST") << "/authorization.login"
                                         << QByteArray(R"({"method":"call"})") << 400 << QByteArray();
}

void TestDevstackBackend::backendRefusals() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    // Content-Type is always JSON, even for the "auth=x" body, so the 400 for that row comes from
    // the body and not the header.
    const Response response = send(verb, backend(path), body, {{"Content-Type", "application/json"}});
    QCOMPARE(response.status, status);
    // Plain text, not an error object: the client turns it into a status error carrying this text.
    QVERIFY(response.headers.value("content-type").startsWith("text/plain"));
    if (!answer.isEmpty())
        QCOMPARE(response.body, answer);
}

// Three logins are refused: tokens from the wrong issuer, a valid identity with no employee
// record, and a bad operating-system index.
void TestDevstackBackend::backendLoginChecksIdentity() {
    // Tokens of another issuer (here: the Google ID token) are not identity-server tokens.
    const QUrlQuery fragment = signInWithGoogle(kMira);
    const QString idToken = fragment.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
    // This minimal deviceInfo uses "system" 0, which is accepted; 7 below is not.
    const Json input = {
        {"access", idToken.toStdString()},
        {"refresh", idToken.toStdString()},
        {"deviceInfo", {{"serialNumber", "S"}, {"udid", ""}, {"model", "M"}, {"name", "N"}, {"system", 0}}}};
    const Response forged = rpc(QStringLiteral("authorization.login"), {{"input", input}});
    // A token from the wrong issuer gets 401 and AuthException, and errorType 0 is checked as
    // well.
    QCOMPARE(forged.status, 401);
    QCOMPARE(text(forged.json(), "className"), QStringLiteral("authorization.AuthException"));
    QCOMPARE(forged.json().at("data").at("errorType").get<int>(), 0);

    // A Google account without an employee record passes the identity server but not the backend.
    const Json partner = identityTokensFor(kPartner);
    QVERIFY(partner.is_object());
    // The copy keeps the same deviceInfo, so only the tokens differ from the first request.
    Json partnerInput = input;
    partnerInput["access"] = partner.at("access_token");
    partnerInput["refresh"] = partner.at("refresh_token");
    const Response unknown = rpc(QStringLiteral("authorization.login"), {{"input", partnerInput}});
    // The unknown employee gets 500 and ServerException rather than 401, with the same errorType
    // 0.
    QCOMPARE(unknown.status, 500);
    QCOMPARE(text(unknown.json(), "className"), QStringLiteral("ServerException"));
    QCOMPARE(unknown.json().at("data").at("errorType").get<int>(), 0);

    // An operating-system index outside the enum is a bad request.
    partnerInput["deviceInfo"]["system"] = 7;
    // Only "system" changed since the previous request, which made this same input a 500.
    QCOMPARE(rpc(QStringLiteral("authorization.login"), {{"input", partnerInput}}).status, 400);
}

void TestDevstackBackend::backendRefreshAcceptsExpiredKey() {
    // The client's renewal: the stored session's refresh token goes to the identity server, the
    // new identity tokens go to the backend with the old (here already expired) key.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 0}});
    // With backendAccess set to 0, the key's exp equals its iat, so the key is already expired
    // when login returns it.
    const Json session = loginAs(kMira);
    const QString expiredKey = text(session, "access");
    const Json claims = payloadOf(expiredKey);
    QCOMPARE(claims.at("exp").get<qint64>(), claims.at("iat").get<qint64>());
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), expiredKey).status, 401);

    // The lifetime is set back to 3600 before renewal, so the new key's exp minus iat must be
    // exactly 3600.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 3600}});
    const Response identityRefresh = refreshAtIdentity(text(session, "refresh"));
    QCOMPARE(identityRefresh.status, 200);
    const Json fresh = identityRefresh.json();
    const Json input = {{"access", fresh.at("access_token")}, {"refresh", fresh.at("refresh_token")}};
    const Response renewed =
        rpc(QStringLiteral("authorization.refreshToken"), {{"input", input}}, expiredKey);
    QCOMPARE(renewed.status, 200);
    const QString newKey = text(renewed.json(), "access");
    QCOMPARE(payloadOf(newKey).at("exp").get<qint64>() - payloadOf(newKey).at("iat").get<qint64>(), 3600);
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), newKey).status, 200);

    // Identity tokens of another employee cannot renew this session.
    const Json other = identityTokensFor(kDaniel);
    const Json otherInput = {{"access", other.at("access_token")}, {"refresh", other.at("refresh_token")}};
    const Response refused =
        rpc(QStringLiteral("authorization.refreshToken"), {{"input", otherInput}}, expiredKey);
    // Only the className is checked for this refusal, not the status.
    QCOMPARE(text(refused.json(), "className"), QStringLiteral("authorization.AuthException"));

    // An identity access token is no backend key, and a lapsed session refresh token is refused.
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), text(fresh, "access_token")).status, 401);
    // With backendRefresh set to 0, the next login's refresh token has already lapsed when it
    // reaches the identity server, which answers with the OAuth error invalid_grant and status
    // 400.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendRefresh", 0}});
    const Response lapsed = refreshAtIdentity(text(loginAs(kMira), "refresh"));
    QCOMPARE(lapsed.status, 400);
    QCOMPARE(text(lapsed.json(), "error"), QStringLiteral("invalid_grant"));
}

// later is how many seconds the devstack clock is moved forward after login. The key is accepted
// only while now < exp. For example, with iat T and exp T+20, an offset of 15 gives T+15 < T+20,
// so it is accepted; an offset of 20 gives now == exp, so it is refused.
void TestDevstackBackend::backendKeyLifetime_data() {
    QTest::addColumn<qint64>("later");
    QTest::addColumn<bool>("accepted");
    // The key lives 20 s; the devstack's clock is moved on instead of waiting.
    QTest::newRow("fresh") << qint64(0) << true;
    QTest::newRow("near its end") << qint64(15) << true;
    QTest::newRow("at its end") << qint64(20) << false;
    QTest::newRow("long past") << qint64(86400) << false;
}

void TestDevstackBackend::backendKeyLifetime() {
    QFETCH(qint64, later);
    QFETCH(bool, accepted);
    // The control reply echoes the lifetime, which confirms it was set before login.
    const Response lifetimes = control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 20}});
    QCOMPARE(lifetimes.json().value("backendAccess", 0), 20);
    const Json session = loginAs(kMira);
    const QString key = text(session, "access");
    const Json claims = payloadOf(key);
    QCOMPARE(claims.at("exp").get<qint64>() - claims.at("iat").get<qint64>(), 20);
    // The clock moves only after login, so iat and exp are set by the unmoved clock and the offset
    // alone decides expiry.
    QCOMPARE(control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", later}}).status, 200);

    // The key goes in the upgrade query. 101 means the stream was opened. A refusal must answer
    // "Unauthorized" and leave no stream open.
    const Response stream = upgrade(QStringLiteral("auth=") + key);
    QCOMPARE(stream.status, accepted ? 101 : 401);
    if (!accepted) {
        QCOMPARE(stream.body, QByteArray("Unauthorized"));
        QCOMPARE(openStreams(), 0);
    }

    // A refused key gets the answer a missing one gets; logout too needs a live key.
    for (const char *endpoint : {"employee.me", "devices.myDevices", "authorization.logout"}) {
        const Response call = rpc(QLatin1String(endpoint), Json::object(), key);
        if (accepted) {
            QVERIFY2(call.status == 200, endpoint);
            continue;
        }
        // A refused key must be indistinguishable from a missing one in both body and content
        // type.
        const Response keyless = rpc(QLatin1String(endpoint), Json::object());
        QVERIFY2(call.status == 401, endpoint);
        QCOMPARE(call.body, keyless.body);
        QCOMPARE(call.headers.value("content-type"), keyless.headers.value("content-type"));
    }
    // On accepted rows, the logout above has ended the session, so renewal is tried only on the
    // refused rows, where logout was refused.
    if (accepted)
        return;

    // The client's renewal still works with the expired key, and its new key is let in.
    const Json identityTokens = refreshAtIdentity(text(session, "refresh")).json();
    // value() with an empty default sends an empty string instead of throwing when a member is
    // missing.
    const Json input = {{"access", identityTokens.value("access_token", "")},
                        {"refresh", identityTokens.value("refresh_token", "")}};
    const Response renewed = rpc(QStringLiteral("authorization.refreshToken"), {{"input", input}}, key);
    QCOMPARE(renewed.status, 200);
    const QString newKey = text(renewed.json(), "access");
    QCOMPARE(upgrade(QStringLiteral("auth=") + newKey).status, 101);
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), newKey).status, 200);
}

// Builds six rows: each cause paired with each of the three places a refresh can be refused.
void TestDevstackBackend::refreshRefusals_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("where");
    for (const char *cause : {"revoked", "expired"}) {
        // What the client does with each: the session's refresh token goes to the identity server, the
        // identity tokens it gets back go to the backend's refresh.
        for (const char *where : {"identity server, session refresh token",
                                  "identity server, identity refresh token", "backend refresh"})
            QTest::addRow("%s, %s", cause, where) << QString::fromLatin1(cause) << QString::fromLatin1(where);
    }
}

void TestDevstackBackend::refreshRefusals() {
    QFETCH(QString, cause);
    QFETCH(QString, where);
    // attempt picks the request from where. It is called twice: with the revoked or expired
    // tokens, where it must fail, and with fresh ones, where it must succeed.
    const bool atBackend = where == QLatin1String("backend refresh");
    auto attempt = [&](const Json &identityTokens, const Json &session) {
        if (where == QLatin1String("identity server, session refresh token"))
            return refreshAtIdentity(text(session, "refresh"));
        if (where == QLatin1String("identity server, identity refresh token"))
            return refreshAtIdentity(text(identityTokens, "refresh_token"));
        const Json input = {{"access", identityTokens.value("access_token", "")},
                            {"refresh", identityTokens.value("refresh_token", "")}};
        return rpc(QStringLiteral("authorization.refreshToken"), {{"input", input}}, text(session, "access"));
    };

    // For expiry the refresh tokens run out first, so nothing else about the tokens is at fault.
    if (cause == QLatin1String("expired"))
        control("PUT", QStringLiteral("/token-lifetimes"),
                {{"identityAccess", 600}, {"identityRefresh", 60}, {"backendRefresh", 60}});
    // The same identity tokens are used both for login and, later, for the refused attempt.
    const Json identityTokens = identityTokensFor(kMira);
    // Both logins in this test use one serial, so the second reuses the same device record.
    const Json session = login(identityTokens, QStringLiteral("C02DV1MK0001"));
    QVERIFY(session.is_object());
    if (cause == QLatin1String("revoked")) {
        const Response revoked = control("POST", QStringLiteral("/refresh-tokens/revoke"));
        QCOMPARE(revoked.status, 200);
        QCOMPARE(revoked.json().value("revoked", -1), 2); // the identity server's and the session's
        // A second revoke finds nothing left, which shows the first revoke caught every refresh
        // token then present.
        QCOMPARE(control("POST", QStringLiteral("/refresh-tokens/revoke")).json().value("revoked", -1), 0);
    } else {
        // A 60 s offset reaches both 60 s refresh lifetimes while the 600 s identity access token
        // is still valid. As with the 20 s key, the boundary counts as expired.
        QCOMPARE(control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", 60}}).status, 200);
    }

    const Response refused = attempt(identityTokens, session);
    if (atBackend) {
        // At the backend a refused refresh gets 401 and AuthException. The message only has to
        // mention the refresh token, so its wording can vary.
        QCOMPARE(refused.status, 401);
        const Json answer = refused.json();
        QCOMPARE(text(answer, "className"), QStringLiteral("authorization.AuthException"));
        const auto data = answer.find("data");
        QVERIFY2(data != answer.end() && text(*data, "message").contains(QStringLiteral("refresh token")),
                 refused.body.constData());
    } else {
        // The shape of the answer for a token the identity server never issued.
        const Response unknown = refreshAtIdentity(QStringLiteral("a.b.c"));
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.status, unknown.status);
        QCOMPARE(text(refused.json(), "error"), QStringLiteral("invalid_grant"));
        QVERIFY(!text(refused.json(), "error_description").isEmpty());
        QCOMPARE(refused.json().size(), unknown.json().size());
    }

    // A new sign-in brings tokens that work.
    const Json newIdentityTokens = identityTokensFor(kMira);
    const Json newSession = login(newIdentityTokens, QStringLiteral("C02DV1MK0001"));
    QVERIFY(newSession.is_object());
    const Response renewed = attempt(newIdentityTokens, newSession);
    QVERIFY2(renewed.status == 200, renewed.body.constData());
}

// Generates main with a non-GUI Qt application. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDevstackBackend)
#include "tst_devstack_backend.moc"
