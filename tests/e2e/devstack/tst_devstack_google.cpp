// The Google stand-in: the account chooser, its redirect, its refusals and the user information.
#include "devstack_test.h"

using namespace devstack_test;

// Like the control tests, this class shares one devstack started in initTestCase and reset before
// every test and data row.
class TestDevstackGoogle : public DevstackTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startDevstack(); }
    void init() { resetDevstack(); }
    void cleanupTestCase() { stopDevstack(); }

    void googleChooserAndRedirect();
    void googleRefusesInvalidRequests_data();
    void googleRefusesInvalidRequests();
    void googleUserInfo();
};

void TestDevstackGoogle::googleChooserAndRedirect() {
    QUrl start = google(QStringLiteral("/o/oauth2/v2/auth"));
    start.setQuery(authorizationQuery());
    const Response page = get(start);
    QCOMPARE(page.status, 200);
    // The chooser page is HTML and must list the email of each of the four accounts that can be
    // chosen.
    QVERIFY(page.headers.value("content-type").startsWith("text/html"));
    for (const char *email : {"mira.kovac@brasko-group.example", "daniel.orlov@brasko-group.example",
                              "lena.vogel@brasko-group.example", "petar.ilic@partner.example"})
        QVERIFY2(page.body.contains(email), email);

    const QUrlQuery fragment = signInWithGoogle(kMira);
    QCOMPARE(fragment.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
             QStringLiteral("st+te/with%odd&chars"));
    QCOMPARE(fragment.queryItemValue(QStringLiteral("token_type")), QStringLiteral("Bearer"));
    QCOMPARE(fragment.queryItemValue(QStringLiteral("expires_in")), QStringLiteral("3599"));
    QVERIFY(!fragment.queryItemValue(QStringLiteral("access_token")).isEmpty());
    // The id token's payload is read without checking its signature; sub, aud, nonce and email
    // must match the account chosen and the request sent.
    const Json idToken = payloadOf(fragment.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded));
    QCOMPARE(text(idToken, "sub"), kMira);
    QCOMPARE(text(idToken, "aud"), kGoogleClientId);
    QCOMPARE(text(idToken, "nonce"), QStringLiteral("n0nce"));
    QCOMPARE(text(idToken, "email"), QStringLiteral("mira.kovac@brasko-group.example"));
    QVERIFY(idToken.at("exp").get<qint64>() > idToken.at("iat").get<qint64>());

    // The redirect goes to the loopback address the client gave, with the tokens in the fragment only.
    QUrl chosen = google(QStringLiteral("/o/oauth2/v2/auth/choose"));
    QUrlQuery chooseQuery = authorizationQuery();
    chooseQuery.addQueryItem(QStringLiteral("account"), kDaniel);
    chosen.setQuery(chooseQuery);
    const QUrl location(QString::fromUtf8(get(chosen).headers.value("location")));
    QCOMPARE(location.adjusted(QUrl::RemoveFragment), QUrl(QStringLiteral("http://127.0.0.1:51234")));
    QVERIFY(location.hasFragment());

    QUrlQuery unknown = authorizationQuery();
    unknown.addQueryItem(QStringLiteral("account"), QStringLiteral("nobody"));
    chosen.setQuery(unknown);
    const Response refused = get(chosen);
    // An unknown account is refused with 400 and no Location header, so the client is never sent
    // back without tokens.
    QCOMPARE(refused.status, 400);
    QVERIFY(!refused.headers.contains("location"));
}

// Each row replaces one parameter of an otherwise valid authorization query and names the OAuth
// error expected in the refusal.
void TestDevstackGoogle::googleRefusesInvalidRequests_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // empty: parameter left out
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown client") << "client_id"
                                    << "someone-else"
                                    << "invalid_client";
    QTest::newRow("https redirect") << "redirect_uri"
                                    << "https://127.0.0.1:51234"
                                    << "redirect_uri_mismatch";
    QTest::newRow("remote redirect") << "redirect_uri"
                                     << "http://example.org:51234"
                                     << "redirect_uri_mismatch";
    QTest::newRow("redirect without port") << "redirect_uri"
                                           << "http://127.0.0.1"
                                           << "redirect_uri_mismatch";
    QTest::newRow("code only") << "response_type"
                               << "code"
                               << "unsupported_response_type";
    QTest::newRow("scope without profile") << "scope"
                                           << "openid email"
                                           << "invalid_scope";
    QTest::newRow("plain challenge") << "code_challenge_method"
                                     << "plain"
                                     << "invalid_request";
    QTest::newRow("short challenge") << "code_challenge"
                                     << "abc"
                                     << "invalid_request";
    QTest::newRow("no state") << "state"
                              << ""
                              << "invalid_request";
    QTest::newRow("no nonce") << "nonce"
                              << ""
                              << "invalid_request";
    QTest::newRow("bad prompt") << "prompt"
                                << "none select_account"
                                << "invalid_request";
}

void TestDevstackGoogle::googleRefusesInvalidRequests() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QUrlQuery query = authorizationQuery();
    query.removeAllQueryItems(key);
    // An empty value in a row means the parameter is only removed and not added back.
    if (!value.isEmpty())
        query.addQueryItem(key, value);
    // Both the chooser and the choose endpoint must refuse the same request, so a bad request
    // cannot slip past the chooser by calling choose directly.
    for (const QString &path :
         {QStringLiteral("/o/oauth2/v2/auth"), QStringLiteral("/o/oauth2/v2/auth/choose")}) {
        QUrlQuery withAccount = query;
        // The choose endpoint gets a valid account, so the bad parameter is the only reason it has
        // to refuse.
        if (path.endsWith(QLatin1String("choose")))
            withAccount.addQueryItem(QStringLiteral("account"), kMira);
        QUrl url = google(path);
        url.setQuery(withAccount);
        const Response response = get(url);
        QCOMPARE(response.status, 400);
        QVERIFY2(!response.headers.contains("location"), "an invalid request must never be redirected");
        QVERIFY2(response.body.contains(error.toUtf8()), response.body.constData());
    }
}

void TestDevstackGoogle::googleUserInfo() {
    const QString token =
        signInWithGoogle(kMira).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const QUrl url = google(QStringLiteral("/oauth2/v3/userinfo"));
    // The Google access token from the fragment is sent as a bearer token in the Authorization
    // header.
    const Response info = send("GET", url, {}, {{"Authorization", "Bearer " + token.toUtf8()}});
    QCOMPARE(info.status, 200);
    const Json profile = info.json();
    QCOMPARE(text(profile, "sub"), kMira);
    QCOMPARE(text(profile, "name"), QStringLiteral("Mira Kovač"));
    QCOMPARE(text(profile, "email"), QStringLiteral("mira.kovac@brasko-group.example"));
    // The picture URL from the profile must serve a PNG, checked by its content type and by the
    // first bytes of the body.
    const Response picture = get(QUrl(text(profile, "picture")));
    QCOMPARE(picture.status, 200);
    QCOMPARE(picture.headers.value("content-type"), QByteArray("image/png"));
    QVERIFY(picture.body.startsWith("\x89PNG"));

    // Both an unknown token and a missing Authorization header are refused with 401.
    QCOMPARE(send("GET", url, {}, {{"Authorization", "Bearer not-a-token"}}).status, 401);
    QCOMPARE(get(url).status, 401);
}

QTEST_GUILESS_MAIN(TestDevstackGoogle)
#include "tst_devstack_google.moc"
