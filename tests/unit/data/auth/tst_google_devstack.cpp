// The sign-in against the local Google stand-in of corvane-devstack: the stand-in checks every
// parameter of the authorization request the way the real service does, and answers with real tokens.
#include "await.h"
#include "data/auth/google/google_sign_in_error.h"
#include "data/auth/google/google_sign_in_provider_impl.h"
#include "fake_browser.h"
#include "fake_timer_source.h"
#include "in_memory_stores.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using corvane::testing::await;

namespace {

// The account id the browser picks on the chooser page, and the id the signed-in account must
// report.
const QString kMira = QStringLiteral("108310000000000000001");

// One HTTP answer as the browser sees it; redirects are not followed, so location holds the raw
// Location header.
struct Page {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// A browser that opens the sign-in page, chooses an account on the stand-in's page, follows its redirect
// to the loopback address and then does what the listener's page script does.
class ChooserBrowser final : public UrlLauncher {
public:
    // Matched against the account= value of each chooser link.
    QString account = kMira;
    // Every URL handed to the browser, in order; the first is the authorization request, whose
    // nonce the sign-in test checks.
    QList<QUrl> opened;
    // Why a walk stopped early; the sign-in test prints them if there are any.
    QStringList problems;
    // The loopback listener's pages: first the redirect landing page, then the page reached after
    // posting the fields.
    QList<Page> loopbackPages;

    // A walk still under way ends here: its replies go with the browser, and a walk left waiting for a
    // reply that never finishes would stay suspended for ever.
    ~ChooserBrowser() override {
        // Set before aborting, so walks woken by the aborts return at their next check instead of
        // using the browser's members.
        m_closing = true;
        for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
            reply->abort();
    }

    // Starts the walk without awaiting it and reports success at once, while the walk goes on in
    // the event loop.
    QCoro::Task<bool> launch(QUrl url) override {
        opened.append(url);
        choose(url);
        co_return true;
    }

    // Page files live in a temporary folder that is created and removed together with the browser.
    QString pageFolder() const override { return m_home.filePath(QStringLiteral("corvane-pages")); }

    // Walks the URL that refreshTarget finds in the local page file; a file that cannot be opened
    // gives false.
    QCoro::Task<bool> launchPage(QUrl page) override {
        QFile file(page.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            co_return false;
        const QUrl target = refreshTarget(file.readAll());
        opened.append(target);
        choose(target);
        co_return true;
    }

    // Manual redirects let 302 and 303 answers reach the caller; a JSON content type is set only
    // when there is a body.
    QCoro::Task<Page> load(QUrl url, QByteArray verb = "GET", QByteArray body = {}) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
        co_await reply;
        // deleteLater rather than delete, because the reply is still read in the next lines.
        reply->deleteLater();
        co_return Page{.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                       .body = reply->readAll(),
                       .location = reply->rawHeader(QByteArrayLiteral("Location"))};
    }

private:
    // Loads the chooser, follows the link for account, takes the 302 to the loopback address and
    // loads that page, then posts the fragment fields and loads where the 303 points. Each await
    // is followed by an m_closing check, because the browser may have been destroyed while it
    // waited.
    QCoro::Task<> choose(QUrl authorizationUrl) {
        const Page chooser = co_await load(authorizationUrl);
        if (m_closing)
            co_return;
        if (chooser.status != 200) {
            problems.append(QStringLiteral("chooser answered %1: %2")
                                .arg(chooser.status)
                                .arg(QString::fromUtf8(chooser.body)));
            co_return;
        }
        // Group 1 is the whole href and group 2 the account value inside it; the last matching
        // link wins, and &amp; is unescaped because the page is HTML.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"]*account=([^&\"]*)[^\"]*)\""));
        QString href;
        for (auto it = link.globalMatch(QString::fromUtf8(chooser.body)); it.hasNext();) {
            const auto match = it.next();
            if (match.captured(2) == account)
                href = match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        }
        if (href.isEmpty()) {
            problems.append(QStringLiteral("no link for the account"));
            co_return;
        }
        // Strict mode makes a malformed href invalid instead of repairing it.
        const Page chosen = co_await load(authorizationUrl.resolved(QUrl(href, QUrl::StrictMode)));
        if (m_closing)
            co_return;
        const QUrl redirect(QString::fromUtf8(chosen.location), QUrl::StrictMode);
        // The fields travel in the redirect's fragment, so a redirect without one counts as a
        // failure too.
        if (chosen.status != 302 || !redirect.hasFragment()) {
            problems.append(QStringLiteral("choosing answered %1").arg(chosen.status));
            co_return;
        }
        // The fragment is dropped here, because a browser never sends it to the server.
        loopbackPages.append(co_await load(redirect.adjusted(QUrl::RemoveFragment)));
        if (m_closing)
            co_return;
        QUrl response = redirect.adjusted(QUrl::RemoveFragment);
        // The fields go to /response on the same loopback origin.
        response.setPath(QStringLiteral("/response"));
        QNetworkRequest post(response);
        post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        post.setHeader(QNetworkRequest::ContentTypeHeader,
                       QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Origin is the response URL with its path removed, which leaves the scheme, host and
        // port.
        post.setRawHeader("Origin", response.adjusted(QUrl::RemovePath).toString().toLatin1());
        // The fragment is already form-encoded text, so it is posted unchanged as the body.
        QNetworkReply *reply = m_network.post(post, redirect.fragment(QUrl::FullyEncoded).toLatin1());
        co_await reply;
        reply->deleteLater();
        if (m_closing)
            co_return;
        const Page posted{.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          .body = reply->readAll(),
                          .location = reply->rawHeader(QByteArrayLiteral("Location"))};
        if (posted.status != 303) {
            problems.append(QStringLiteral("posting the fields answered %1").arg(posted.status));
            co_return;
        }
        // The 303 Location may be relative, so it is resolved against /response.
        loopbackPages.append(co_await load(response.resolved(QUrl(QString::fromLatin1(posted.location)))));
    }

    QTemporaryDir m_home;
    QNetworkAccessManager m_network;
    bool m_closing = false;
};

// Reads the middle, payload part of a JWT without checking its signature; text that is not in
// three parts gives an empty object.
QJsonObject jwtPayload(const QString &jwt) {
    const QStringList parts = jwt.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

} // namespace

class TestGoogleDevstack : public QObject {
    Q_OBJECT

    QProcess m_devstack;
    // The ports the devstack prints when it starts; they stay zero until initTestCase reads them.
    quint16 m_googlePort = 0;
    quint16 m_backendPort = 0;
    // New empty stores for every test, so refusedProfileSignsOut can check that nothing was left
    // in either.
    std::shared_ptr<testing::InMemoryKeyValueStore> m_plain;
    std::shared_ptr<testing::InMemorySecretStore> m_secrets;
    std::shared_ptr<ChooserBrowser> m_browser;
    testing::FakeTimerSource m_timers;

    std::unique_ptr<GoogleSignInProviderImpl> makeProvider() {
        const AppConfig defaults = AppConfig::fromSources(
            {QStringLiteral("development.json"), AppConfig::compiledDefaults()}, std::nullopt);
        AppConfig config = defaults;
        const auto onStandIn = [this](QUrl url) {
            url.setPort(m_googlePort);
            return url;
        };
        config.googleAuthorizationUrl = onStandIn(defaults.googleAuthorizationUrl);
        config.googleUserInfoUrl = onStandIn(defaults.googleUserInfoUrl);
        auto preferences = std::make_shared<SharedPreferencesProvider>(m_plain, m_secrets);
        // Preferences are initialized before the provider is built, and the provider before any
        // sign-in.
        await(preferences->initialize());
        auto provider = std::make_unique<GoogleSignInProviderImpl>(config, preferences, m_browser, m_timers);
        await(provider->initialise());
        return provider;
    }

    // Sends a request to the devstack's control path on the backend port through the browser's
    // network manager, and returns only the status.
    int control(const QByteArray &verb, const QString &path, const QByteArray &body = "{}") {
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/_control%2").arg(m_backendPort).arg(path));
        return await(m_browser->load(url, verb, body)).status;
    }

private Q_SLOTS:
    // Port 0 lets the devstack pick free ports, which it prints as one JSON line.
    void initTestCase() {
        m_devstack.setProgram(QStringLiteral(CORVANE_DEVSTACK));
        m_devstack.setArguments(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-ports")});
        m_devstack.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_devstack.start();
        QVERIFY2(m_devstack.waitForStarted(10000), qPrintable(m_devstack.errorString()));
        QElapsedTimer started;
        started.start();
        // Polls in 100 ms steps, so a slow start cannot hold the test beyond ten seconds.
        while (!m_devstack.canReadLine() && started.elapsed() < 10000)
            m_devstack.waitForReadyRead(100);
        const QJsonObject ports = QJsonDocument::fromJson(m_devstack.readLine()).object();
        m_googlePort = quint16(ports.value(QStringLiteral("google")).toInt());
        m_backendPort = quint16(ports.value(QStringLiteral("backend")).toInt());
        // A missing or unparsable line leaves a port at zero, and the test fails here.
        QVERIFY(m_googlePort && m_backendPort);
    }

    void init() {
        m_plain = std::make_shared<testing::InMemoryKeyValueStore>();
        m_secrets = std::make_shared<testing::InMemorySecretStore>();
        m_browser = std::make_shared<ChooserBrowser>();
        QCOMPARE(control("POST", QStringLiteral("/reset")), 200);
    }

    void cleanupTestCase() {
        m_devstack.terminate();
        QVERIFY(m_devstack.waitForFinished(10000));
    }

    void signInThroughTheStandIn() {
        const auto provider = makeProvider();
        const std::optional<GoogleAccount> account = await(provider->signIn());
        QVERIFY2(m_browser->problems.isEmpty(), qPrintable(m_browser->problems.join(QLatin1Char('\n'))));
        QVERIFY(account);
        QCOMPARE(account->id, kMira);
        QCOMPARE(account->email, QStringLiteral("mira.kovac@brasko-group.example"));
        QCOMPARE(account->displayName, std::optional<QString>(QStringLiteral("Mira Kovač")));
        QVERIFY(account->photoUrl && account->photoUrl->endsWith(QStringLiteral("mira-kovac.png")));

        const GoogleAuthentication tokens = await(provider->authentication(*account));
        QVERIFY(tokens.accessToken && !tokens.accessToken->isEmpty());
        QVERIFY(tokens.idToken);
        // The identity token answers this request: its nonce is the one sent.
        const QUrlQuery sent(m_browser->opened.value(0));
        QCOMPARE(jwtPayload(*tokens.idToken).value(QStringLiteral("nonce")).toString(),
                 sent.queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded));
        // The walk goes on after sign-in returns, so the two loopback pages are awaited with QTRY.
        QTRY_COMPARE(m_browser->loopbackPages.size(), 2);
        QVERIFY(m_browser->loopbackPages[1].body.contains("Credentials successfully verified."));
    }

    void refusedProfileSignsOut() {
        const auto provider = makeProvider();
        // Arms a single 401 answer on the userinfo path, so only the profile fetch fails.
        QCOMPARE(control("POST", QStringLiteral("/failures"),
                         R"({"server":"google","path":"/oauth2/v3/userinfo","status":401,"times":1})"),
                 200);
        try {
            await(provider->signIn());
            QFAIL("the sign-in went through");
        } catch (const GoogleSignInError &error) {
            QCOMPARE(error.text(), QStringLiteral("Google refused the access token (HTTP 401)."));
        }
        // A refused sign-in must leave no value in either store.
        QVERIFY(m_secrets->values.isEmpty());
        QVERIFY(m_plain->values.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGoogleDevstack)
#include "tst_google_devstack.moc"
