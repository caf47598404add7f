/*
 * Tests the Google authorization request: the query parameters url() adds to an endpoint, the
 * state, nonce and code verifier that fresh() generates, and the S256 code challenge derived from
 * the verifier. Every test builds a request through sampleRequest or fresh and reads it back
 * through QUrlQuery, fully decoded, so the encoding of reserved characters is checked along with
 * the values.
 */
#include "data/auth/google/google_authorization_request.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::google;

namespace {

// A fixed client id and a loopback redirect with no path make every parameter except the random
// ones predictable.
AuthorizationRequest sampleRequest(std::optional<QString> loginHint) {
    AuthorizationRequest request =
        AuthorizationRequest::fresh(QStringLiteral("client-1.apps.test"), loginHint);
    request.redirectUri = QUrl(QStringLiteral("http://127.0.0.1:50123"));
    return request;
}

} // namespace

class TestGoogleAuthorizationRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per fixed parameter; each must appear exactly once with this value.
    void parameters_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("client id") << "client_id"
                                   << "client-1.apps.test";
        QTest::newRow("redirect without path") << "redirect_uri"
                                               << "http://127.0.0.1:50123";
        QTest::newRow("response type") << "response_type"
                                       << "code token id_token";
        QTest::newRow("scope") << "scope"
                               << "openid email profile";
        QTest::newRow("challenge method") << "code_challenge_method"
                                          << "S256";
        QTest::newRow("granted scopes") << "include_granted_scopes"
                                        << "true";
        QTest::newRow("account chooser") << "prompt"
                                         << "select_account";
    }

    void parameters() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QUrl url = sampleRequest(std::nullopt).url(QUrl(QStringLiteral("http://127.0.0.1:9/o/auth")));
        const QUrlQuery query(url);
        // Comparing all values for the key, not only the first, also catches a parameter that is
        // sent twice.
        QCOMPARE(query.allQueryItemValues(key, QUrl::FullyDecoded), QStringList{expected});
    }

    // state, nonce and code_challenge must match the same request's own fields, so url() uses them
    // rather than drawing new ones.
    void requestCarriesItsOwnRandomValues() {
        const AuthorizationRequest request = sampleRequest(std::nullopt);
        const QUrlQuery query(request.url(QUrl(QStringLiteral("http://127.0.0.1:9/o/auth"))));
        QCOMPARE(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), request.state);
        QCOMPARE(query.queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded), request.nonce);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded),
                 codeChallenge(request.codeVerifier));
        // The verifier itself stays with the client.
        QVERIFY(!query.toString(QUrl::FullyDecoded).contains(request.codeVerifier));
    }

    // url() only adds a query: the endpoint's scheme, host, port and path must survive, and no
    // fragment may appear.
    void endpointKeepsItsAddress() {
        const QUrl url =
            sampleRequest(std::nullopt).url(QUrl(QStringLiteral("http://127.0.0.1:47082/o/oauth2/v2/auth")));
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.port(), 47082);
        QCOMPARE(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QVERIFY(!url.hasFragment());
    }

    void loginHintOnlyWhenGiven_data() {
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("account id") << std::optional<QString>(QStringLiteral("108310000000000000001"));
        // Characters that mean something in a query must arrive as themselves.
        QTest::newRow("reserved characters") << std::optional<QString>(QStringLiteral("a+b&c=d@corp.test"));
    }

    void loginHintOnlyWhenGiven() {
        QFETCH(std::optional<QString>, hint);
        const QUrlQuery query(sampleRequest(hint).url(QUrl(QStringLiteral("http://127.0.0.1:9/auth"))));
        const QStringList values = query.allQueryItemValues(QStringLiteral("login_hint"), QUrl::FullyDecoded);
        // login_hint is present only when a hint is given, and comes back decoded exactly as
        // given; prompt stays select_account either way.
        QCOMPARE(values, hint ? QStringList{*hint} : QStringList{});
        QCOMPARE(query.queryItemValue(QStringLiteral("prompt"), QUrl::FullyDecoded),
                 QStringLiteral("select_account"));
    }

    void challengeIsS256OfTheVerifier_data() {
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<QString>("challenge");
        // The worked example of the PKCE standard.
        QTest::newRow("standard example") << "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"
                                          << "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
        // A digest whose base64 holds "+" and "/" shows the URL-safe alphabet.
        const QString verifier = QStringLiteral("abc");
        QTest::newRow("url-safe alphabet") << verifier << "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0";
    }

    void challengeIsS256OfTheVerifier() {
        QFETCH(QString, verifier);
        QFETCH(QString, challenge);
        QCOMPARE(codeChallenge(verifier), challenge);
    }

    void freshChallengeHasNoPadding() {
        const AuthorizationRequest request = AuthorizationRequest::fresh(QStringLiteral("c"), std::nullopt);
        const QString challenge = codeChallenge(request.codeVerifier);
        // A 32-byte SHA-256 digest is 256 bits, and 256 / 6 rounded up gives 43 base64url
        // characters; a padded encoding would have 44, ending in "=".
        QCOMPARE(challenge.size(), 43);
        QVERIFY(!challenge.contains(QLatin1Char('=')));
        const QByteArray digest =
            QCryptographicHash::hash(request.codeVerifier.toLatin1(), QCryptographicHash::Sha256);
        // Decoding the challenge must give back the raw digest of the verifier's Latin-1 bytes.
        QCOMPARE(QByteArray::fromBase64(challenge.toLatin1(), QByteArray::Base64UrlEncoding), digest);
    }

    // Each value must be exactly 64 characters from the 64-symbol base64url alphabet.
    void randomValuesHaveLengthAndCharset() {
        static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{64}$"));
        const AuthorizationRequest request = AuthorizationRequest::fresh(QStringLiteral("c"), std::nullopt);
        for (const QString &value : {request.state, request.nonce, request.codeVerifier})
            QVERIFY2(pattern.match(value).hasMatch(), qPrintable(value));
    }

    // Fifty requests give 150 values; the set keeps all of them only if none repeats, within a
    // request or across requests.
    void randomValuesAreFresh() {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const AuthorizationRequest request =
                AuthorizationRequest::fresh(QStringLiteral("c"), std::nullopt);
            seen << request.state << request.nonce << request.codeVerifier;
        }
        QCOMPARE(seen.size(), 150);
    }

    void randomTextUsesTheWholeAlphabet() {
        // 64 x 200 draws miss a given character with probability (63/64)^12800, about 1e-88.
        QSet<QChar> characters;
        // 200 strings of 64 characters give the 12800 draws; all 64 symbols must turn up.
        for (int i = 0; i < 200; ++i)
            for (const QChar c : randomText())
                characters.insert(c);
        QCOMPARE(characters.size(), 64);
    }
};

QTEST_GUILESS_MAIN(TestGoogleAuthorizationRequest)
#include "tst_google_authorization_request.moc"
