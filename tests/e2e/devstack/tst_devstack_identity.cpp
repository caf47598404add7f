// The identity server stand-in: the token exchange, its refusals and the refresh.
#include "devstack_test.h"

using namespace devstack_test;

class TestDevstackIdentity : public DevstackTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startDevstack(); }
    void init() { resetDevstack(); }
    void cleanupTestCase() { stopDevstack(); }

    void tokenExchange();
    void tokenEndpointRefusals_data();
    void tokenEndpointRefusals();
    void tokenRefresh();
};

void TestDevstackIdentity::tokenExchange() {
    // Sets identity lifetimes of 120 s for access tokens and 600 s for refresh tokens. The
    // exchange's expires_in fields and each token's own exp and iat claims can then be checked
    // against known numbers instead of defaults.
    QCOMPARE(control("PUT", QStringLiteral("/token-lifetimes"),
                     {{"identityAccess", 120}, {"identityRefresh", 600}})
                 .status,
             200);
    // The Google sign-in yields a URL whose access_token query item is the subject token for the
    // exchange. FullyDecoded removes any percent-encoding, so the token is sent exactly as issued.
    const QString googleToken =
        signInWithGoogle(kMira).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const Response response = exchange(googleToken);
    QCOMPARE(response.status, 200);
    const Json tokens = response.json();
    QCOMPARE(tokens.at("expires_in").get<int>(), 120);
    QCOMPARE(tokens.at("refresh_expires_in").get<int>(), 600);
    QCOMPARE(text(tokens, "token_type"), QStringLiteral("Bearer"));
    const Json access = payloadOf(text(tokens, "access_token"));
    const Json refresh = payloadOf(text(tokens, "refresh_token"));
    QCOMPARE(access.at("exp").get<qint64>() - access.at("iat").get<qint64>(), 120);
    QCOMPARE(refresh.at("exp").get<qint64>() - refresh.at("iat").get<qint64>(), 600);
    QCOMPARE(text(access, "email"), QStringLiteral("mira.kovac@brasko-group.example"));

    // A token whose signature does not match is refused by the backend that checks it.
    QString forged = text(tokens, "access_token");
    // Changes one character near the end of the token, in its signature, to whichever of 'A' and
    // 'B' it is not. The token is then certain to differ from the one issued, whatever that
    // character was.
    forged[forged.size() - 2] =
        forged.at(forged.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Keeps the genuine refresh token beside the forged access token, so the only difference from
    // the pair used two lines down is the access token's signature.
    const Json forgedTokens = {{"access_token", forged.toStdString()},
                               {"refresh_token", tokens.at("refresh_token")}};
    // A null login result means refusal. The untouched pair must still log in with the same device
    // id on the next line, which shows the refusal comes from the altered signature alone.
    QVERIFY(login(forgedTokens, QStringLiteral("C02DV1MK0001")).is_null());
    QVERIFY(login(tokens, QStringLiteral("C02DV1MK0001")).is_object());
}

// Each row posts one body to a token path and gives the expected status and, unless empty, the
// error code expected in the JSON answer.
void TestDevstackIdentity::tokenEndpointRefusals_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // Valid client credentials and the token-exchange grant type are prefixes that rows append to.
    // The grant type is percent-encoded because the body is form-encoded.
    const QString client =
        QStringLiteral("client_id=brasko-group-mobile&client_secret=corvane-development-secret&");
    const QString exchange =
        QStringLiteral("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Atoken-exchange&");
    const QString form = QStringLiteral("application/x-www-form-urlencoded");
    QTest::newRow("wrong secret")
        << kTokenPath << form << "client_id=brasko-group-mobile&client_secret=guess&grant_type=refresh_token"
        << 401 << "invalid_client";
    QTest::newRow("no client") << kTokenPath << form << "grant_type=refresh_token&refresh_token=x" << 401
                               << "invalid_client";
    QTest::newRow("unknown grant") << kTokenPath << form << client + QLatin1String("grant_type=password")
                                   << 400 << "unsupported_grant_type";
    QTest::newRow("no grant") << kTokenPath << form << client << 400 << "invalid_request";
    QTest::newRow("other issuer") << kTokenPath << form
                                  << client + exchange +
                                         QLatin1String("subject_issuer=github&subject_token=x")
                                  << 400 << "invalid_request";
    QTest::newRow("unknown subject token")
        << kTokenPath << form
        << client + exchange + QLatin1String("subject_issuer=google&subject_token=forged") << 400
        << "invalid_grant";
    QTest::newRow("bad refresh token")
        << kTokenPath << form << client + QLatin1String("grant_type=refresh_token&refresh_token=a.b.c") << 400
        << "invalid_grant";
    // Same path with a JSON content type. Even an empty object is an invalid request, because the
    // endpoint reads form bodies.
    QTest::newRow("JSON body") << kTokenPath << "application/json"
                               << "{}" << 400 << "invalid_request";
    // An unknown realm gets 404, and its empty error tells the test function to check the status
    // only.
    QTest::newRow("other realm") << "/auth/realms/elsewhere/protocol/openid-connect/token" << form
                                 << client + QLatin1String("grant_type=refresh_token") << 404 << "";
}

void TestDevstackIdentity::tokenEndpointRefusals() {
    QFETCH(QString, path);
    QFETCH(QString, contentType);
    QFETCH(QString, form);
    QFETCH(int, status);
    QFETCH(QString, error);
    const Response response =
        send("POST", identity(path), form.toUtf8(), {{"Content-Type", contentType.toUtf8()}});
    QCOMPARE(response.status, status);
    // Skipped when the row's error is empty, so a body that is not JSON is never parsed.
    if (!error.isEmpty())
        QCOMPARE(text(response.json(), "error"), error);
}

void TestDevstackIdentity::tokenRefresh() {
    const Json tokens = identityTokensFor(kMira);
    // Sends the refresh_token member of any JSON object to the identity refresh call. Tests can
    // therefore pass objects built by hand, not only pairs the server issued.
    auto refresh = [this](const Json &pair) {
        return refreshAtIdentity(text(pair, "refresh_token"));
    };
    const Response renewed = refresh(tokens);
    QCOMPARE(renewed.status, 200);
    // A new access token is issued, yet its sid claim equals the old one's. This shows a refresh
    // continues the same session instead of opening another.
    QVERIFY(text(renewed.json(), "access_token") != text(tokens, "access_token"));
    QCOMPARE(text(payloadOf(text(renewed.json(), "access_token")), "sid"),
             text(payloadOf(text(tokens, "access_token")), "sid"));

    // An access token where a refresh token belongs is refused.
    const Json swapped = {{"refresh_token", tokens.at("access_token")}};
    QCOMPARE(text(refresh(swapped).json(), "error"), QStringLiteral("invalid_grant"));

    // With a lifetime of 0 the refresh token is expired as soon as it is issued.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"identityRefresh", 0}});
    const Response expired = refresh(identityTokensFor(kMira));
    QCOMPARE(expired.status, 400);
    QCOMPARE(text(expired.json(), "error"), QStringLiteral("invalid_grant"));
}

QTEST_GUILESS_MAIN(TestDevstackIdentity)
#include "tst_devstack_identity.moc"
