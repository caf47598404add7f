/*
 * Tests the session JSON, the form queries and the provider of the identity-server token exchange,
 * running against a loopback RawHttpServer that records every request it receives. init gives each
 * test a fresh server and cleanup destroys it, so requests() holds only the current test's
 * traffic. startSession and refreshSession post to the realm's token path. The provider keeps the
 * session only after a successful start, throws AppException on failure and forgets the session in
 * endSession without sending a request.
 */
#include "await.h"
#include "core/exceptions/app_exception.h"
#include "data/keycloak/keycloak_api_provider.h"
#include "data/keycloak/keycloak_query.h"
#include "http_debug_log.h"
#include "raw_http_server.h"
#include "test_message_log.h"

#include <QLoggingCategory>
#include <QTest>

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

// The client secret is placed in the config and then looked for in request bodies, where it must
// appear, and in the log, where it must not.
const QString kSecret = QStringLiteral("5f0c9e0a-6a51-4e8e-9d3b-2f1b7c4d8a90");

// The realm set here is the one that appears in kTokenPath, so the two must be changed together.
AppConfig configFor(const QString &identityServerUrl) {
    AppConfig config;
    config.identityServerUrl = QUrl(identityServerUrl);
    config.identityRealm = QStringLiteral("brasko-group");
    config.identityClientId = QStringLiteral("brasko-group-mobile");
    config.identityClientSecret = SecretString(kSecret);
    return config;
}

// Counts header entries whose name matches case-insensitively and returns the count as text for
// QCOMPARE. A header sent twice shows as "2", which request.header alone could not reveal.
QByteArray headerCount(const RawHttpServer::Request &request, const QByteArray &name) {
    int count = 0;
    for (const auto &[key, value] : request.headers)
        count += key.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return QByteArray::number(count);
}

const QByteArray kTokenPath = "/auth/realms/brasko-group/protocol/openid-connect/token";

} // namespace

class TestKeycloak : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> m_server;

private Q_SLOTS:
    // HTTP debug logging is turned on so that exchangesTheGoogleToken has log lines in which to
    // look for the path, and not for the secret or the token.
    void initTestCase() { corvane::testing::enableHttpDebugLog(); }
    void init() { m_server = std::make_unique<RawHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void readsSession_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("read"); // the text form, or "fails"
        QTest::newRow("token response")
            << QByteArray(
                   R"({"access_token":"A","expires_in":300,"refresh_token":"R","token_type":"Bearer"})")
            << QStringLiteral("KeycloakSession(accessToken: A, refreshToken: R)");
        QTest::newRow("keys in any order")
            << QByteArray(R"({"refresh_token":"R","access_token":"A"})")
            << QStringLiteral("KeycloakSession(accessToken: A, refreshToken: R)");
        // These rows reject an absent, null or non-string token and a JSON list, so both tokens
        // are required strings inside an object.
        QTest::newRow("no refresh token") << QByteArray(R"({"access_token":"A"})") << QStringLiteral("fails");
        QTest::newRow("access token null")
            << QByteArray(R"({"access_token":null,"refresh_token":"R"})") << QStringLiteral("fails");
        QTest::newRow("refresh token a number")
            << QByteArray(R"({"access_token":"A","refresh_token":5})") << QStringLiteral("fails");
        QTest::newRow("not an object") << QByteArray(R"(["A","R"])") << QStringLiteral("fails");
    }
    // A row expecting "fails" passes only when fromJson throws JsonDecodeError. When a row expects
    // a text form and parsing throws anyway, the catch compares "fails" with that text and the row
    // fails.
    void readsSession() {
        QFETCH(QByteArray, body);
        QFETCH(QString, read);
        try {
            QCOMPARE(KeycloakSession::fromJson(json::parse(body)).toString(), read);
        } catch (const JsonDecodeError &) {
            QCOMPARE(QStringLiteral("fails"), read);
        }
    }

    // toJson writes access_token before refresh_token, and reading it back gives an equal session.
    void writesSessionInKeyOrder() {
        const KeycloakSession session(
            {.accessToken = QStringLiteral("A"), .refreshToken = QStringLiteral("R")});
        QCOMPARE(json::dumpText(session.toJson()),
                 QStringLiteral(R"({"access_token":"A","refresh_token":"R"})"));
        QCOMPARE(KeycloakSession::fromJson(session.toJson()), session);
    }

    // The builders return ordered TextPairs, and the order is part of the contract. The exchange
    // body puts client_secret second, while the refresh body puts it last. The exchange also sends
    // the subject token as a header.
    void buildsExactQueries() {
        const AppConfig config = configFor(QStringLiteral("http://127.0.0.1:1/"));
        QCOMPARE(KeycloakQuery::tokensBodyBuilder(config, u"g-token"_s),
                 (TextPairs{{u"client_id"_s, u"brasko-group-mobile"_s},
                            {u"client_secret"_s, kSecret},
                            {u"grant_type"_s, u"urn:ietf:params:oauth:grant-type:token-exchange"_s},
                            {u"subject_issuer"_s, u"google"_s},
                            {u"subject_token_type"_s, u"urn:ietf:params:oauth:token-type:access_token"_s},
                            {u"subject_token"_s, u"g-token"_s}}));
        QCOMPARE(KeycloakQuery::tokensHeadersBuilder(u"g-token"_s),
                 (TextPairs{{u"subject_token"_s, u"g-token"_s},
                            {u"content-type"_s, u"application/x-www-form-urlencoded"_s}}));
        QCOMPARE(KeycloakQuery::refreshBodyBuilder(config, u"r-token"_s),
                 (TextPairs{{u"client_id"_s, u"brasko-group-mobile"_s},
                            {u"grant_type"_s, u"refresh_token"_s},
                            {u"refresh_token"_s, u"r-token"_s},
                            {u"client_secret"_s, kSecret}}));
        QCOMPARE(KeycloakQuery::refreshHeadersBuilder(),
                 (TextPairs{{u"content-type"_s, u"application/x-www-form-urlencoded"_s}}));

        // tokens() and refresh() must be composed exactly from the builders above and the realm's
        // token path.
        const KeycloakQuery tokens = KeycloakQuery::tokens(config, QStringLiteral("g-token"));
        QCOMPARE(tokens.path(), QString::fromLatin1(kTokenPath));
        QCOMPARE(tokens.body(), KeycloakQuery::tokensBodyBuilder(config, QStringLiteral("g-token")));
        QCOMPARE(tokens.headers(), KeycloakQuery::tokensHeadersBuilder(QStringLiteral("g-token")));
        const KeycloakQuery refresh = KeycloakQuery::refresh(config, QStringLiteral("r-token"));
        QCOMPARE(refresh.path(), QString::fromLatin1(kTokenPath));
        QCOMPARE(refresh.body(), KeycloakQuery::refreshBodyBuilder(config, QStringLiteral("r-token")));
        QCOMPARE(refresh.headers(), KeycloakQuery::refreshHeadersBuilder());
        // tokenPath substitutes only the realm name into the fixed path.
        QCOMPARE(KeycloakQuery::tokenPath(QStringLiteral("other")),
                 QStringLiteral("/auth/realms/other/protocol/openid-connect/token"));
    }

    // The token "g/token+1" forces form encoding to escape '/' and '+', as %2F and %2B in the
    // body. The header copy keeps those characters raw.
    void exchangesTheGoogleToken() {
        m_server->setAnswer({200, R"({"access_token":"kc-A","refresh_token":"kc-R","expires_in":300})"});
        KeycloakApiProvider provider(configFor(m_server->baseUrl()));
        testing::TestMessageLog log;
        const KeycloakSession session = testing::await(provider.startSession(QStringLiteral("g/token+1")));
        QCOMPARE(session, KeycloakSession({.accessToken = QStringLiteral("kc-A"),
                                           .refreshToken = QStringLiteral("kc-R")}));
        QCOMPARE(provider.session(), std::optional<KeycloakSession>(session));

        // Exactly one request must be made, and it must be a POST whose form fields appear in the
        // same order as tokensBodyBuilder.
        QCOMPARE(m_server->requests().size(), 1);
        const RawHttpServer::Request &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, kTokenPath);
        QCOMPARE(request.body,
                 "client_id=brasko-group-mobile&client_secret=" + kSecret.toUtf8() +
                     "&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Atoken-exchange"
                     "&subject_issuer=google"
                     "&subject_token_type=urn%3Aietf%3Aparams%3Aoauth%3Atoken-type%3Aaccess_token"
                     "&subject_token=g%2Ftoken%2B1");
        QCOMPARE(request.header("subject_token"), QByteArray("g/token+1"));
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // Both the headers builder and the HTTP client could set content-type, so this check makes
        // sure it is sent exactly once.
        QCOMPARE(headerCount(request, "content-type"), QByteArray("1"));

        // The log may show the path, but it must never show the client secret or any part of the
        // subject token.
        const QString logged = log.messages().join(QLatin1Char('\n'));
        QVERIFY(logged.contains(QString::fromLatin1(kTokenPath)));
        QVERIFY(!logged.contains(kSecret));
        QVERIFY(!logged.contains(QStringLiteral("g/token")));
    }

    // The refresh sends the old refresh token in the body, puts the secret last and carries no
    // subject_token header. request.header gives an empty array when the header is absent.
    void refreshesTheTokens() {
        m_server->setAnswer({200, R"({"access_token":"kc-A2","refresh_token":"kc-R2"})"});
        KeycloakApiProvider provider(configFor(m_server->baseUrl()));
        const KeycloakSession session = testing::await(provider.refreshSession(QStringLiteral("kc-R1")));
        QCOMPARE(session.refreshToken(), QStringLiteral("kc-R2"));
        const RawHttpServer::Request &request = m_server->requests().first();
        QCOMPARE(request.path, kTokenPath);
        QCOMPARE(request.body, "client_id=brasko-group-mobile&grant_type=refresh_token&refresh_token=kc-R1"
                               "&client_secret=" +
                                   kSecret.toUtf8());
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("subject_token"), QByteArray());
    }

    // A 400 status becomes a BadRequestException carrying the status in its text. A 200 answer
    // whose body fails session decoding surfaces as UnknownAppException rather than as the decode
    // error.
    void failuresArriveAsAppExceptions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("raised");
        QTest::newRow("rejected")
            << 400 << QByteArray(R"({"error":"invalid_grant"})")
            << QStringLiteral("BadRequestException: The request returned an invalid status code of 400.");
        QTest::newRow("answer without refresh token")
            << 200 << QByteArray(R"({"access_token":"A"})") << QStringLiteral("UnknownAppException");
    }
    void failuresArriveAsAppExceptions() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, raised);
        m_server->setAnswer({status, body});
        KeycloakApiProvider provider(configFor(m_server->baseUrl()));
        try {
            testing::await(provider.startSession(QStringLiteral("g")));
            // QFAIL is reached only if the await returns, so a request that succeeds when it
            // should fail is caught here.
            QFAIL("no failure");
        } catch (const AppException &error) {
            QCOMPARE(error.toString(), raised);
        }
        // A failed start must leave the provider without a session.
        QVERIFY(!provider.session());
    }

    // Only the request from startSession reaches the server, which shows that ending a session is
    // purely local.
    void endingForgetsTheTokensWithoutARequest() {
        m_server->setAnswer({200, R"({"access_token":"A","refresh_token":"R"})"});
        KeycloakApiProvider provider(configFor(m_server->baseUrl()));
        testing::await(provider.startSession(QStringLiteral("g")));
        QVERIFY(provider.session());
        testing::await(provider.endSession());
        QVERIFY(!provider.session());
        QCOMPARE(m_server->requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeycloak)
#include "tst_keycloak.moc"
