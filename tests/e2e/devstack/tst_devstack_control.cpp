// The control interface the tests drive every stand-in through (failures, delays, cuts, the log, the
// clock, the links), and a start-up with a bad seed.
#include "devstack_test.h"

using namespace devstack_test;

class TestDevstackControl : public DevstackTest {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { startDevstack(); }
    // Qt calls init before every test function and before every data row, so each row of
    // controlRejectsBadInput and controlDamagesGoogleRedirect starts from a reset stack, and the
    // exact counts checked in the log and credential tests depend on this.
    void init() { resetDevstack(); }
    void cleanupTestCase() { stopDevstack(); }

    void controlFailuresAndDelays();
    void delayedAnswerSurvivesAbortedRequest();
    void controlCutAnswersAndOutages();
    void controlDamagesGoogleRedirect_data();
    void controlDamagesGoogleRedirect();
    void controlRequestLog();
    void controlCredentialsListsWhatWasIssued();
    void controlReleasesFeedTheAppcast();
    void controlClockShiftsTokenTimes();
    void controlLinkBaseMovesTheLinks();
    void controlRejectsBadInput_data();
    void controlRejectsBadInput();
    void badSeedStopsStartUp();
};

void TestDevstackControl::controlFailuresAndDelays() {
    // key is the backend access token of kMira's login, sent as the RPC credential for the calls
    // below.
    const QString key = text(loginAs(kMira), "access");
    const Json failure = {
        {"path", "/employee.me"},
        {"status", 500},
        {"body", {{"className", "ServerException"}, {"data", {{"message", "m"}, {"errorType", 4}}}}},
        {"times", 1}};
    // Registering a failure answers 200; with "times" 1 the failure replaces only the next
    // matching backend answer, with the status and JSON body given here.
    QCOMPARE(control("POST", QStringLiteral("/failures"), failure).status, 200);
    const Response failed = rpc(QStringLiteral("employee.me"), Json::object(), key);
    QCOMPARE(failed.status, 500);
    QCOMPARE(failed.body,
             QByteArray(R"({"className":"ServerException","data":{"message":"m","errorType":4}})"));
    // The identical call now gets the real answer, because the single-use failure was spent on the
    // call before.
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), key).status, 200);

    // Failures reach the other stand-ins too, and a plain-text body stays plain text.
    control("POST", QStringLiteral("/failures"),
            {{"server", "identity"}, {"path", kTokenPath.toStdString()}, {"status", 503}, {"body", "down"}});
    // The token "x" is only a filler: the 503 and the plain body "down" show that the failure
    // replaced the identity answer before the token was looked at.
    const Response down = exchange(QStringLiteral("x"));
    QCOMPARE(down.status, 503);
    QCOMPARE(down.body, QByteArray("down"));
    QCOMPARE(control("DELETE", QStringLiteral("/failures")).status, 200);
    // Once the failures are cleared the real identity server answers again, and it refuses the
    // token "x" with 400.
    QCOMPARE(exchange(QStringLiteral("x")).status, 400);

    // A failure with delayMs and no status holds back the real answer instead of replacing it, so
    // the call still ends in 200.
    control("POST", QStringLiteral("/failures"), {{"path", "/devices.myDevices"}, {"delayMs", 400}});
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(rpc(QStringLiteral("devices.myDevices"), Json::object(), key).status, 200);
    // The threshold is 380 rather than 400 to leave 20 ms of slack for timer resolution; on
    // failure the message prints the measured milliseconds.
    QVERIFY2(timer.elapsed() >= 380, qPrintable(QString::number(timer.elapsed())));
}

// The client aborts the request 50 ms into a 300 ms delay, then waits 500 ms so that the delayed
// answer falls due after the connection is gone; a later request to the same path must still be
// answered with 200.
void TestDevstackControl::delayedAnswerSurvivesAbortedRequest() {
    control("POST", QStringLiteral("/failures"),
            {{"path", "/updates/appcast.xml"}, {"delayMs", 300}, {"times", 1}});
    QNetworkReply *reply = nullptr;
    // send hands back the pending reply through its last argument so that the test can abort it;
    // the empty arguments are the body and the headers.
    send("GET", backend(QStringLiteral("/updates/appcast.xml")), {}, {}, &reply);
    QTest::qWait(50);
    reply->abort();
    reply->deleteLater();
    QTest::qWait(500);
    QCOMPARE(get(backend(QStringLiteral("/updates/appcast.xml"))).status, 200);
}

// A cut failure sends the status and then only part of the body before it drops the connection:
// the client sees status 200 together with a network error.
void TestDevstackControl::controlCutAnswersAndOutages() {
    control("POST", QStringLiteral("/failures"),
            {{"path", "/updates/appcast.xml"},
             {"status", 200},
             {"body", "0123456789"},
             {"cut", true},
             {"times", 1}});
    const Response cut = get(backend(QStringLiteral("/updates/appcast.xml")));
    QCOMPARE(cut.status, 200);
    QVERIFY2(cut.error != QNetworkReply::NoError, "a cut answer must not arrive whole");
    // What arrived must be a strict prefix of the ten bytes given; an empty body also meets this
    // check.
    QVERIFY(QByteArray("0123456789").startsWith(cut.body) && cut.body.size() < 10);
    // The cut had "times" 1, so the next request gets the real, whole answer.
    QCOMPARE(get(backend(QStringLiteral("/updates/appcast.xml"))).status, 200);

    // Gone: nothing listens, then the same port answers again.
    QCOMPARE(control("POST", QStringLiteral("/outage"), {{"ms", 800}}).status, 200);
    QTest::qWait(300);
    const Response away = get(backend(QStringLiteral("/updates/appcast.xml")));
    QCOMPARE(away.status, 0);
    QCOMPARE(away.error, QNetworkReply::ConnectionRefusedError);
    // The request is retried until the port answers again; the 5000 ms limit covers the roughly
    // 500 ms of outage still left and the time to listen again.
    QTRY_COMPARE_WITH_TIMEOUT(get(backend(QStringLiteral("/updates/appcast.xml"))).status, 200, 5000);
}

// Each row names a redirect fault and the fragment item it removes; an empty "missing" marks the
// state fault, where the item stays but its value is changed.
void TestDevstackControl::controlDamagesGoogleRedirect_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("missing");
    QTest::newRow("no access token") << QStringLiteral("no-access-token") << QStringLiteral("access_token");
    QTest::newRow("no identity token") << QStringLiteral("no-id-token") << QStringLiteral("id_token");
    QTest::newRow("state altered") << QStringLiteral("state") << QString();
}

void TestDevstackControl::controlDamagesGoogleRedirect() {
    QFETCH(QString, fault);
    QFETCH(QString, missing);
    QCOMPARE(
        control("POST", QStringLiteral("/google/redirect-fault"), {{"fault", fault.toStdString()}}).status,
        200);
    // signInWithGoogle returns the fragment of the redirect as a query; even a damaged fragment
    // must still hold items.
    const QUrlQuery fragment = signInWithGoogle(kMira);
    QVERIFY(!fragment.isEmpty());
    if (missing.isEmpty()) {
        QVERIFY(fragment.hasQueryItem(QStringLiteral("state")));
        // authorizationQuery holds the state the client sent, so under the state fault the value
        // that comes back must differ from it.
        QVERIFY(fragment.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) !=
                authorizationQuery().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    } else {
        QVERIFY(!fragment.hasQueryItem(missing));
    }
    // token_type is kept under every fault, which shows that the fragment was damaged and not
    // dropped.
    QVERIFY(fragment.hasQueryItem(QStringLiteral("token_type")));
    QCOMPARE(control("DELETE", QStringLiteral("/google/redirect-fault")).status, 200);
    // After the fault is deleted the next sign-in must echo the state unchanged and carry both
    // tokens.
    const QUrlQuery sound = signInWithGoogle(kMira);
    QCOMPARE(sound.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
             authorizationQuery().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    QVERIFY(sound.hasQueryItem(QStringLiteral("access_token")) &&
            sound.hasQueryItem(QStringLiteral("id_token")));
}

void TestDevstackControl::controlRequestLog() {
    const Json tokens = identityTokensFor(kMira);
    // The reset before the test emptied the log, so exactly one login request to the backend can
    // be expected.
    login(tokens, QStringLiteral("C02DV1MK0001"));
    const Json logins =
        control("GET", QStringLiteral("/requests?server=backend&path=/authorization.login")).json();
    QCOMPARE(logins.at("requests").size(), std::size_t(1));
    const Json &entry = logins.at("requests").at(0);
    QCOMPARE(text(entry, "method"), QStringLiteral("POST"));
    QCOMPARE(text(entry.at("headers"), "content-type"), QStringLiteral("application/json"));
    const std::string body = entry.at("body").get<std::string>();
    // The body was logged as raw text; it is parsed to check the RPC envelope, whose method is
    // "call" and whose input.access is the identity access token.
    const Json sent = Json::parse(body, nullptr, false);
    QCOMPARE(text(sent.at("input"), "access"), text(tokens, "access_token"));
    QCOMPARE(text(sent, "method"), QStringLiteral("call"));

    const Json exchanges = control("GET", QStringLiteral("/requests?server=identity")).json();
    QCOMPARE(exchanges.at("requests").size(), std::size_t(1));
    // identityTokensFor made exactly one token exchange at identity, and its form body names
    // google as the subject issuer.
    QVERIFY(text(exchanges.at("requests").at(0), "body").contains(QStringLiteral("subject_issuer=google")));
    // For the Google log only non-emptiness is checked, with no count of its requests.
    QVERIFY(!control("GET", QStringLiteral("/requests?server=google")).json().at("requests").empty());

    QCOMPARE(control("DELETE", QStringLiteral("/requests")).status, 200);
    // A DELETE with no server filter empties the logs of every server, so an unfiltered GET lists
    // nothing.
    QVERIFY(control("GET", QStringLiteral("/requests")).json().at("requests").empty());
}

// The whole sign-in chain runs here, from Google through the identity exchange to the backend
// login, so that every kind of credential is issued once.
void TestDevstackControl::controlCredentialsListsWhatWasIssued() {
    const QUrlQuery fragment = signInWithGoogle(kMira);
    const Json tokens =
        exchange(fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded)).json();
    const Json session = login(tokens, QStringLiteral("C02DV1MK0001"));
    QVERIFY(!session.is_null());

    const Json credentials = control("GET", QStringLiteral("/credentials")).json();
    // A kind may be listed more than once, so the values are gathered in a multi-hash and each
    // expected value only has to be among those of its kind.
    QMultiHash<QString, QString> listed;
    for (const Json &entry : credentials.at("credentials"))
        listed.insert(text(entry, "kind"), text(entry, "value"));
    // codeChallenge is compared with a fixed literal; every other expected value is taken from the
    // redirect fragment or from the identity tokens.
    const std::pair<const char *, QString> expected[] = {
        {"codeChallenge", QStringLiteral("E9Melhoe2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")},
        {"googleAccess", fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded)},
        {"googleId", fragment.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded)},
        {"authorizationCode", fragment.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
        {"identityAccess", text(tokens, "access_token")},
        {"identityRefresh", text(tokens, "refresh_token")},
    };
    for (const auto &[kind, value] : expected) {
        // An empty expected value would mean a fragment item or token was missing, and the kind
        // name in the message tells which one.
        QVERIFY2(!value.isEmpty(), kind);
        QVERIFY2(listed.values(QLatin1String(kind)).contains(value),
                 qPrintable(QLatin1String(kind) + QLatin1Char(' ') +
                            listed.values(QLatin1String(kind)).join(QLatin1Char(' '))));
    }
    // The test cannot know the backend's own bearer and refresh values, so it checks only that one
    // login issued exactly one of each.
    QCOMPARE(listed.values(QStringLiteral("backendBearer")).size(), 1);
    QCOMPARE(listed.values(QStringLiteral("backendRefresh")).size(), 1);

    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    // A reset also empties the list of issued credentials.
    QVERIFY(control("GET", QStringLiteral("/credentials")).json().at("credentials").empty());
}

void TestDevstackControl::controlReleasesFeedTheAppcast() {
    const Response standard = get(backend(QStringLiteral("/updates/appcast.xml")));
    QCOMPARE(standard.status, 200);
    // Read as the client reads it: build 1 for macOS and for Linux, nothing newer.
    const QList<corvane::UpdateRelease> seeded = corvane::parseAppcast(standard.body);
    QCOMPARE(seeded.size(), 2);
    for (const corvane::UpdateRelease &release : seeded)
        QCOMPARE(release.version, QStringLiteral("1"));

    // PUT replaces the whole list: version 1 stays, and version 2 is added with its short version
    // and a minimum system version.
    const Json releases = {
        {"releases",
         {{{"version", "1"}, {"shortVersionString", "1.0.0"}},
          {{"version", "2"}, {"shortVersionString", "1.1.0"}, {"minimumSystemVersion", "12.0"}}}}};
    QCOMPARE(control("PUT", QStringLiteral("/releases"), releases).status, 200);
    const Response offered = get(backend(QStringLiteral("/updates/appcast.xml")));
    const QList<corvane::UpdateRelease> parsed = corvane::parseAppcast(offered.body);
    QCOMPARE(parsed.size(), 2);
    // The items are expected in the order they were given, so index 1 is the release with version
    // 2.
    QCOMPARE(parsed.at(1).shortVersionString, QStringLiteral("1.1.0"));
    QCOMPARE(parsed.at(1).minimumSystemVersion, QStringLiteral("12.0"));
    // readFeed reads the raw items so that enclosure attributes and elements can be checked by
    // name; its result is tested before use, and the feed body is printed if that check fails.
    const auto items = readFeed(offered.body);
    QVERIFY2(items && items->size() == 2, offered.body.constData());
    const FeedItem &newer = items->at(1);
    QCOMPARE(newer.enclosure.value(QStringLiteral("sparkle:version")), QStringLiteral("2"));
    QCOMPARE(newer.enclosure.value(QStringLiteral("sparkle:shortVersionString")), QStringLiteral("1.1.0"));
    QCOMPARE(newer.elements.value(QStringLiteral("sparkle:minimumSystemVersion")), QStringLiteral("12.0"));
    // Without a file the item leads to a page, announces nothing to download and carries no signature.
    QCOMPARE(newer.enclosure.value(QStringLiteral("length")), QStringLiteral("0"));
    QVERIFY(!newer.enclosure.contains(QStringLiteral("sparkle:edSignature")));
    // The enclosure url is fetched as it stands, and the page it leads to must name the short
    // version.
    const Response page = get(QUrl(newer.enclosure.value(QStringLiteral("url"))));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("1.1.0"));
}

void TestDevstackControl::controlClockShiftsTokenTimes() {
    const Json standard = control("GET", QStringLiteral("/clock")).json();
    // -1 as the fallback makes a missing offsetSeconds fail the check instead of passing for 0.
    QCOMPARE(standard.value("offsetSeconds", qint64(-1)), qint64(0));
    const qint64 real = QDateTime::currentSecsSinceEpoch();
    QVERIFY(qAbs(standard.value("now", qint64(0)) - real) <= 5);

    // An offset of 86400 moves the clock one day ahead: "now" must then lie within 5 s of real +
    // 86400.
    const Json shifted = control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", 86400}}).json();
    QCOMPARE(shifted.value("offsetSeconds", qint64(0)), qint64(86400));
    QVERIFY(qAbs(shifted.value("now", qint64(0)) - real - 86400) <= 5);
    // Tokens are issued by that clock.
    const Json access = payloadOf(text(identityTokensFor(kMira), "access_token"));
    // The access token issued after the shift carries iat near real + 86400, so the token times
    // follow the shifted clock.
    QVERIFY(qAbs(access.value("iat", qint64(0)) - real - 86400) <= 5);

    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    // A reset brings the offset back to 0.
    QCOMPARE(control("GET", QStringLiteral("/clock")).json().value("offsetSeconds", qint64(-1)), qint64(0));
}

// A front before the backend (a TLS front reached through a company proxy) gets the links: the
// pictures, the update downloads and the feed's own link name it; a reset or DELETE gives them back.
void TestDevstackControl::controlLinkBaseMovesTheLinks() {
    const QString front = QStringLiteral("https://front.test:8443");
    // The URL is sent with a trailing slash and echoed back without it, which is the form the
    // checks below expect.
    const Response set = control("PUT", QStringLiteral("/link-base"), {{"url", "https://front.test:8443/"}});
    QCOMPARE(set.status, 200);
    QCOMPARE(text(set.json(), "url"), front);

    const QString key =
        text(login(identityTokensFor(kMira), QStringLiteral("LINKBASE001"), QStringLiteral("Mac")), "access");
    const Json user = rpc(QStringLiteral("employee.me"), Json::object(), key).json();
    // Both picture links of the RPC answer must start with the front's /pictures/ path.
    QVERIFY(text(user, "linkProfilePicture").startsWith(front + QStringLiteral("/pictures/")));
    QVERIFY(text(user, "linkProfilePictureMini").startsWith(front + QStringLiteral("/pictures/")));
    const QList<corvane::UpdateRelease> releases =
        corvane::parseAppcast(get(backend(QStringLiteral("/updates/appcast.xml"))).body);
    QVERIFY(!releases.isEmpty());
    // Every release in the feed must offer its download under the front's /updates/ path.
    for (const corvane::UpdateRelease &release : releases)
        QVERIFY2(release.downloadUrl.toString().startsWith(front + QStringLiteral("/updates/")),
                 qPrintable(release.downloadUrl.toString()));

    // DELETE answers with the link base now in force, the backend's own root, which
    // backend(QString()) builds.
    QCOMPARE(text(control("DELETE", QStringLiteral("/link-base")).json(), "url"),
             backend(QString()).toString());
    const Json own = rpc(QStringLiteral("employee.me"), Json::object(), key).json();
    QVERIFY(text(own, "linkProfilePicture").startsWith(backend(QStringLiteral("/pictures/")).toString()));
    // The restored picture link is fetched and must answer 200, so it leads to a real picture on
    // the backend.
    QCOMPARE(get(QUrl(text(own, "linkProfilePicture"))).status, 200);

    control("PUT", QStringLiteral("/link-base"), {{"url", "https://front.test:8443"}});
    // The front is set again to show that a reset restores the backend's own link base just as
    // DELETE does.
    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    QCOMPARE(text(control("GET", QStringLiteral("/link-base")).json(), "url"), backend(QString()).toString());
}

// Each row gives a verb, a path under /_control, a raw body and the status expected; a bad body
// gets 400, a wrong verb 405 and an unknown path 404.
void TestDevstackControl::controlRejectsBadInput_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown status") << QByteArray("POST") << "/failures"
                                    << QByteArray(R"({"path":"/x","status":299})") << 400;
    QTest::newRow("nothing to do") << QByteArray("POST") << "/failures" << QByteArray(R"({"path":"/x"})")
                                   << 400;
    QTest::newRow("unknown server") << QByteArray("POST") << "/failures"
                                    << QByteArray(R"({"server":"mail","path":"/x","status":500})") << 400;
    QTest::newRow("negative lifetime")
        << QByteArray("PUT") << "/token-lifetimes" << QByteArray(R"({"identityAccess":-1})") << 400;
    QTest::newRow("unknown lifetime")
        << QByteArray("PUT") << "/token-lifetimes" << QByteArray(R"({"forever":1})") << 400;
    QTest::newRow("release without version")
        << QByteArray("PUT") << "/releases" << QByteArray(R"({"releases":[{"title":"x"}]})") << 400;
    QTest::newRow("pings not boolean")
        << QByteArray("POST") << "/streaming/pings" << QByteArray(R"({"answer":1})") << 400;
    QTest::newRow("bad address") << QByteArray("POST") << "/streaming/device-status"
                                 << QByteArray(R"({"ip":"x"})") << 400;
    QTest::newRow("incomplete location")
        << QByteArray("POST") << "/streaming/device-status" << QByteArray(R"({"location":{"id":9}})") << 400;
    QTest::newRow("not JSON") << QByteArray("POST") << "/failures" << QByteArray("{") << 400;
    // A cut that replaces the answer with a status needs a body to cut; a cut of the real answer
    // must not bring a body of its own.
    QTest::newRow("cut without a body")
        << QByteArray("POST") << "/failures" << QByteArray(R"({"path":"/x","status":200,"cut":true})") << 400;
    QTest::newRow("cut of the real answer with a body")
        << QByteArray("POST") << "/failures" << QByteArray(R"({"path":"/x","cut":true,"body":"abc"})") << 400;
    QTest::newRow("updates by PUT") << QByteArray("PUT") << "/updates" << QByteArray(R"({"items":[]})")
                                    << 405;
    QTest::newRow("outage without length") << QByteArray("POST") << "/outage" << QByteArray("{}") << 400;
    QTest::newRow("clock offset not a number")
        << QByteArray("PUT") << "/clock" << QByteArray(R"({"offsetSeconds":"soon"})") << 400;
    // 400000000 seconds is more than ten years (ten years are about 315360000 seconds), so the
    // offset is refused.
    QTest::newRow("clock offset beyond ten years")
        << QByteArray("PUT") << "/clock" << QByteArray(R"({"offsetSeconds":400000000})") << 400;
    QTest::newRow("clock without offset") << QByteArray("PUT") << "/clock" << QByteArray("{}") << 400;
    QTest::newRow("revoke by GET") << QByteArray("GET") << "/refresh-tokens/revoke" << QByteArray() << 405;
    QTest::newRow("unknown redirect fault")
        << QByteArray("POST") << "/google/redirect-fault" << QByteArray(R"({"fault":"nonce"})") << 400;
    // A link base may consist of scheme, host and port only; a path, a scheme other than http(s),
    // a missing host or a value that is not a string is refused.
    QTest::newRow("link base with a path")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":"https://front.test:8443/api"})") << 400;
    QTest::newRow("link base not http")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":"ftp://front.test"})") << 400;
    QTest::newRow("link base without a host")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":"https:///"})") << 400;
    QTest::newRow("link base not a text")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":7})") << 400;
    QTest::newRow("unknown path") << QByteArray("GET") << "/nothing" << QByteArray() << 404;
}

void TestDevstackControl::controlRejectsBadInput() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const Response response =
        send(verb, backend(QStringLiteral("/_control") + path), body, {{"Content-Type", "application/json"}});
    QCOMPARE(response.status, status);
    // Each refusal must carry a non-empty "error" field in a JSON body, whatever its status.
    QVERIFY(!text(response.json(), "error").isEmpty());
}

// The seed holds an employee with only an id; started with it, the devstack must stop with exit
// code 2 and name the seed file and the bad entry on standard error.
void TestDevstackControl::badSeedStopsStartUp() {
    QTemporaryFile seed;
    QVERIFY(seed.open());
    seed.write(R"({"accounts": [], "employees": [{"id": 1}], "devices": []})");
    seed.close();
    QProcess process;
    // The executable path comes from a build-time macro; with port 0 the system picks a free port,
    // so this process cannot clash with the stack the other tests use.
    process.start(QStringLiteral(CORVANE_DEVSTACK),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), seed.fileName()});
    // If start-up went on with the bad seed, the process would keep running and the 10-second wait
    // would fail.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.contains(seed.fileName().toUtf8()) && error.contains("employees[0]"), error.constData());
}

QTEST_GUILESS_MAIN(TestDevstackControl)
#include "tst_devstack_control.moc"
