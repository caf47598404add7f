// The stand-ins as the client meets them: real program, real HTTP and WebSocket traffic on loopback.
#include "core/updater/appcast.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QXmlStreamReader>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

namespace {

const QString kGoogleClientId = QStringLiteral("corvane-desktop-development.apps.googleusercontent.com");
// Subjects of seeded Google accounts that also have employee records; the tests sign in as these
// and expect their seeded profiles.
const QString kMira = QStringLiteral("108310000000000000001");
const QString kDaniel = QStringLiteral("108310000000000000002");
const QString kPartner = QStringLiteral("108310000000000000004"); // an account with no employee record
// Token endpoint inside the identity server's realm; the same path under another realm gets 404.
const QString kTokenPath = QStringLiteral("/auth/realms/brasko-group/protocol/openid-connect/token");

// One HTTP answer as the tests read it. status is 0 when no HTTP answer came. json() returns a
// discarded value instead of throwing when the body is not JSON, so is_object() and text() then
// fail softly rather than aborting the test.
struct Response {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    Json json() const {
        return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    }
};

// Reads a JWT's claims without checking its signature: the middle of three dot-separated parts is
// base64url-decoded and parsed. Anything not in exactly three parts gives null, and an unparsable
// payload a discarded value.
Json payloadOf(const QString &jwt) {
    const QStringList parts = jwt.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return Json();
    const QByteArray payload = QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding);
    return Json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
}

// Gives an empty string when the key is absent, the value is not a string, or value is not an
// object, so a comparison fails instead of throwing.
QString text(const Json &value, const char *key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Compact form without spaces; with ordered_json the keys keep their insertion order, which lets
// tests compare whole error objects byte for byte.
QByteArray dump(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}

// A name counts as the feed's own only when its prefix and this namespace agree; see feedName.
const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
// Directory of the private test keys, fixed at build time; privateKey appends <name>.pem to it.
const QString kKeys = QStringLiteral(CORVANE_UPDATE_KEYS);

// One <item> of the update feed, by qualified name. A "sparkle:" name in another namespace (or a
// namespaced name without the prefix) is kept with a leading "?", so lookups by the right name miss it.
struct FeedItem {
    // A child name that repeats keeps only its last text, since insert replaces the earlier entry.
    QHash<QString, QString> elements;  // child elements of the item and their text
    QHash<QString, QString> enclosure; // attributes of its enclosure
};

// Example: sparkle:version bound to this namespace stays sparkle:version; the same name bound to
// another namespace becomes ?sparkle:version; title with no namespace stays title; a bare version
// in this namespace becomes ?version.
QString feedName(QStringView qualifiedName, QStringView namespaceUri) {
    const bool prefixed = qualifiedName.startsWith(u"sparkle:");
    const bool inNamespace = namespaceUri == kSparkleNamespace;
    return prefixed == inNamespace ? qualifiedName.toString() : QLatin1Char('?') + qualifiedName.toString();
}

// Returns std::nullopt on any XML error, so an empty list means a well-formed feed without items.
// Start tags outside an <item> are skipped, and each <item> start appends a new entry that later
// children are written into.
std::optional<QList<FeedItem>> readFeed(const QByteArray &xml) {
    QXmlStreamReader reader(xml);
    QList<FeedItem> items;
    bool inItem = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.qualifiedName() == u"item") {
                items.append(FeedItem{});
                inItem = true;
            } else if (inItem && reader.qualifiedName() == u"enclosure") {
                // The enclosure carries only attributes; their names pass through feedName too, so
                // namespaced ones and plain ones such as length and url sit side by side.
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    items.last().enclosure.insert(
                        feedName(attribute.qualifiedName(), attribute.namespaceUri()),
                        attribute.value().toString());
            } else if (inItem) {
                // readElementText consumes the element up to its end tag; a child element nested
                // inside makes the reader fail, which turns the whole result into nullopt.
                const QString name = feedName(reader.qualifiedName(), reader.namespaceUri());
                items.last().elements.insert(name, reader.readElementText());
            }
        } else if (reader.isEndElement() && reader.qualifiedName() == u"item") {
            inItem = false;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return items;
}

// Returns -1 for different sizes, so a truncated download is told apart from one with changed
// bytes; otherwise the count of differing positions, for example 1 for a payload with one byte
// flipped.
int countDifferentBytes(const QByteArray &left, const QByteArray &right) {
    if (left.size() != right.size())
        return -1;
    int count = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        count += left.at(i) != right.at(i);
    return count;
}

} // namespace

// The suite. QtTest runs initTestCase once, then init before every test function and every data
// row, the test slots in declaration order, and cleanupTestCase last; a slot named X_data supplies
// the rows of X.
class TestDevstack : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Each test and each data row thus starts from the seed, so lifetimes, clock offsets,
    // failures, link bases and feeds set by one test never reach the next.
    void init();
    void cleanupTestCase();

    void googleChooserAndRedirect();
    void googleRefusesInvalidRequests_data();
    void googleRefusesInvalidRequests();
    void googleUserInfo();

    void tokenExchange();
    void tokenEndpointRefusals_data();
    void tokenEndpointRefusals();
    void tokenRefresh();

    void backendSessionLifecycle();
    void backendRefusals_data();
    void backendRefusals();
    void backendLoginChecksIdentity();
    void backendRefreshAcceptsExpiredKey();
    void backendKeyLifetime_data();
    void backendKeyLifetime();
    void refreshRefusals_data();
    void refreshRefusals();

    void streamingStatusPingAndPushes();
    void streamingWithoutSession();
    void streamingRefusesBadKey_data();
    void streamingRefusesBadKey();
    void openStreamOutlivesItsKey();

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

    void updatesServeSignedDownloads_data();
    void updatesServeSignedDownloads();
    void updatesWriteEveryField();
    void updatesDownloadsTakeFailures();
    void updatesRefuseBadCalls_data();
    void updatesRefuseBadCalls();
    void updatesDeleteRestoresTheSeedFeed();

    // Starts a second program of its own with a broken seed, leaving the shared one untouched.
    void badSeedStopsStartUp();

private:
    QUrl backend(const QString &path) const { return url(m_backendPort, path); }
    QUrl identity(const QString &path) const { return url(m_identityPort, path); }
    QUrl google(const QString &path) const { return url(m_googlePort, path); }
    static QUrl url(quint16 port, const QString &path) {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    Response send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
                  const QList<QPair<QByteArray, QByteArray>> &headers = {},
                  QNetworkReply **started = nullptr);
    Response get(const QUrl &url) { return send("GET", url); }
    Response postJson(const QUrl &url, const Json &body) {
        return send("POST", url, dump(body), {{"Content-Type", "application/json"}});
    }
    Response control(const QByteArray &verb, const QString &path, const Json &body = Json::object()) {
        return send(verb, backend(QStringLiteral("/_control") + path), dump(body),
                    {{"Content-Type", "application/json"}});
    }
    Response rpc(const QString &endpoint, Json body, const QString &auth = {}) {
        if (!auth.isEmpty())
            body["auth"] = auth.toStdString();
        body["method"] = "call";
        return postJson(backend(QLatin1Char('/') + endpoint), body);
    }

    // A WebSocket handshake written by hand, so the refusal's status and body can be read.
    Response upgrade(const QString &query);
    // A GET written by hand on a fresh connection, read until the server closes it: the network access
    // manager may send a request again after a cut and report the second answer.
    Response getOnce(const QString &path);
    // Open WebSocket connections as the control API counts them; -1 when its answer has no
    // connections field.
    int openStreams() { return control("GET", QStringLiteral("/streaming")).json().value("connections", -1); }

    QUrlQuery authorizationQuery() const;
    // The scripted browser: chooser page, then the chosen account's link; gives the fragment.
    QUrlQuery signInWithGoogle(const QString &accountSub);
    Response exchange(const QString &googleAccessToken);
    Json identityTokensFor(const QString &accountSub);
    Response refreshAtIdentity(const QString &refreshToken);
    Json login(const Json &identityTokens, const QString &serial,
               const QString &name = QStringLiteral("Dev Mac"));
    Json loginAs(const QString &accountSub, const QString &serial = QStringLiteral("C02DV1MK0001"));

    // Exit code of `openssl pkeyutl -verify` over `data` (0 verified, 1 refused), -1 when it did not run.
    int verify(const QByteArray &data, const QByteArray &signatureBase64, const QString &publicKeyPem);
    QString fixture(const QString &name) const { return m_files.filePath(name); }
    QString privateKey(const QString &name) const {
        return kKeys + QLatin1Char('/') + name + QStringLiteral(".pem");
    }
    QString publicKey(const QString &name) const { return fixture(name + QStringLiteral(".pub.pem")); }
    QByteArray feed() { return get(backend(QStringLiteral("/updates/appcast.xml"))).body; }

    QProcess m_process;
    // Deleted together with its files when the suite object is destroyed; every fixture path comes
    // from fixture().
    QTemporaryDir m_files;
    QByteArray m_payload; // the download the feeds offer, at fixture(kPayloadName)
    static inline const QString kPayloadName = QStringLiteral("Corvane 2.0.0.tar.gz");
    // Zero until initTestCase stores the printed ports.
    quint16 m_backendPort = 0;
    quint16 m_identityPort = 0;
    quint16 m_googlePort = 0;
    // Switched to manual redirects in initTestCase so that 302 answers reach the tests unchanged.
    QNetworkAccessManager m_network;
};

// Port 0 lets the program pick free ports, and --print-ports makes it write them as one JSON line
// on standard output while standard error goes to the test log. Afterwards the fixtures the update
// tests use are written into the temporary directory.
void TestDevstack::initTestCase() {
    m_process.setProgram(QStringLiteral(CORVANE_DEVSTACK));
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-ports")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    QVERIFY2(m_process.waitForStarted(10000), qPrintable(m_process.errorString()));
    QElapsedTimer timer;
    timer.start();
    // Waits up to 10 s in 200 ms steps until a whole line can be read.
    while (!m_process.canReadLine() && timer.elapsed() < 10000)
        m_process.waitForReadyRead(200);
    const QByteArray line = m_process.readLine();
    const Json ports = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    QVERIFY2(ports.is_object(), line.constData());
    m_backendPort = ports.at("backend").get<quint16>();
    m_identityPort = ports.at("identity").get<quint16>();
    m_googlePort = ports.at("google").get<quint16>();
    // A zero port means the printed line lacked a usable number.
    QVERIFY(m_backendPort && m_identityPort && m_googlePort);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // Fixtures of the update feed: a download of random bytes, the public halves of the test keys and a
    // private key of another kind.
    QVERIFY(m_files.isValid());
    m_payload.resize(300 * 1024);
    // A fixed seed keeps the 300 KiB (307200-byte) payload the same on every run, so a failed byte
    // comparison reproduces.
    QRandomGenerator random(20240301);
    for (char &byte : m_payload)
        byte = char(random.bounded(256));
    QFile payload(fixture(kPayloadName));
    QVERIFY(payload.open(QIODevice::WriteOnly) && payload.write(m_payload) == m_payload.size());
    payload.close();
    // Public keys are derived from the test and other private keys for verify(); the Ed448 key
    // feeds the refusal of a key of the wrong kind.
    const QList<QStringList> commands = {
        {QStringLiteral("pkey"), QStringLiteral("-in"), privateKey(QStringLiteral("test")),
         QStringLiteral("-pubout"), QStringLiteral("-out"), publicKey(QStringLiteral("test"))},
        {QStringLiteral("pkey"), QStringLiteral("-in"), privateKey(QStringLiteral("other")),
         QStringLiteral("-pubout"), QStringLiteral("-out"), publicKey(QStringLiteral("other"))},
        {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ED448"),
         QStringLiteral("-out"), fixture(QStringLiteral("ed448.pem"))}};
    for (const QStringList &arguments : commands) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        QVERIFY2(openssl.waitForFinished(10000) && openssl.exitCode() == 0, qPrintable(arguments.join(u' ')));
    }
    // Sparse: larger than any download may be, without using the disk.
    QFile big(fixture(QStringLiteral("big.bin")));
    // 601 MiB is 630,194,176 bytes, above the 600 MB limit the update endpoint refuses.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(601) * 1024 * 1024));
}

void TestDevstack::init() {
    // A failed reset fails the test before its body runs.
    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
}

void TestDevstack::cleanupTestCase() {
    // Stops cleanly on SIGTERM.
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // Waits up to 10 s; a normal exit and exit code 0 are both required, so a crash or a forced
    // kill fails the suite.
    QVERIFY(m_process.waitForFinished(10000));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 0);
}

// Blocks in a local event loop until the reply finishes or 10 s pass. With started given it
// returns at once with an empty Response and hands the unfinished reply to the caller, who must
// abort or delete it.
Response TestDevstack::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &headers, QNetworkReply **started) {
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
    if (started) {
        *started = reply;
        return {};
    }
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Response response;
    // Timed out: the reply is aborted and the Response stays empty with status 0.
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        return response;
    }
    // 0 when no HTTP status arrived, as for a refused connection; error then tells which network
    // failure it was.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.error = reply->error();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return response;
}

// Writes data and the decoded signature over fixed files in the fixture directory, so consecutive
// calls reuse them, then lets openssl check the raw data against the PEM public key; -1 when the
// data file cannot be written or openssl does not end normally within 30 s.
int TestDevstack::verify(const QByteArray &data, const QByteArray &signatureBase64,
                         const QString &publicKeyPem) {
    QFile dataFile(fixture(QStringLiteral("verified.bin")));
    QFile signatureFile(fixture(QStringLiteral("verified.sig")));
    if (!dataFile.open(QIODevice::WriteOnly) || dataFile.write(data) != data.size() ||
        !signatureFile.open(QIODevice::WriteOnly))
        return -1;
    signatureFile.write(QByteArray::fromBase64(signatureBase64));
    dataFile.close();
    signatureFile.close();
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-rawin"),
                   QStringLiteral("-pubin"), QStringLiteral("-inkey"), publicKeyPem, QStringLiteral("-in"),
                   dataFile.fileName(), QStringLiteral("-sigfile"), signatureFile.fileName()});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit)
        return -1;
    return openssl.exitCode();
}

// Sends a hand-written upgrade request and stops reading once the answer starts with a 101 status
// line, when the server closes, or after 5 s; the socket is then aborted, so an accepted stream is
// dropped right away.
Response TestDevstack::upgrade(const QString &query) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_backendPort);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET /websocket?" + query.toUtf8() +
                 " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_backendPort) +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // A refusal ends with the connection; an accepted upgrade stays open, so its head is enough.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000 &&
           !answer.startsWith("HTTP/1.1 101")) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    socket.abort();
    Response response;
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // Split on '\n' only: each line keeps its '\r', which trimmed() removes from header names and
    // values.
    const QList<QByteArray> lines = answer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).split(' ');
    // The second space-separated field of the status line, for example 401; 0 when nothing
    // arrived.
    response.status = statusLine.value(1).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Bytes after a 101 head are WebSocket frames, so only a refusal gets a body.
    if (headEnd >= 0 && response.status != 101)
        response.body = answer.mid(headEnd + 4);
    return response;
}

// Keeps every byte that arrives until the close or 10 s, ignoring Content-Length, so a cut body is
// exactly what the server sent.
Response TestDevstack::getOnce(const QString &path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_backendPort);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + QUrl(path).toEncoded() +
                 " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_backendPort) + "\r\n\r\n");
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    Response response;
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // Without a complete head the answer counts as none: status 0.
    if (headEnd < 0)
        return response;
    const QList<QByteArray> lines = answer.left(headEnd).split('\n');
    response.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    response.body = answer.mid(headEnd + 4);
    return response;
}

QUrlQuery TestDevstack::authorizationQuery() const {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), kGoogleClientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:51234"));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code token id_token"));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
    query.addQueryItem(QStringLiteral("code_challenge"),
                       QStringLiteral("E9Melhoe2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("st+te/with%odd&chars"));
    query.addQueryItem(QStringLiteral("nonce"), QStringLiteral("n0nce"));
    query.addQueryItem(QStringLiteral("include_granted_scopes"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    return query;
}

// Returns an empty query when the chooser is not 200, no link names the account, or that link does
// not answer 302.
QUrlQuery TestDevstack::signInWithGoogle(const QString &accountSub) {
    QUrl start = google(QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    // Each decoded value is fully percent-encoded before it is added, so the state's '+', '&' and
    // '%' reach the server escaped, not as separators.
    for (const auto &[key, value] : authorizationQuery().queryItems(QUrl::FullyDecoded))
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    start.setQuery(query);
    const Response page = get(start);
    if (page.status != 200)
        return {};
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    for (auto it = link.globalMatch(QString::fromUtf8(page.body)); it.hasNext();) {
        QString href = it.next().captured(1);
        // Links in HTML carry '&' as '&amp;', so it is restored before the URL is parsed.
        href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // The first link whose text contains account=<sub> is the one followed.
        if (!href.contains(QStringLiteral("account=") + accountSub))
            continue;
        const Response redirect = get(google(QString()).resolved(QUrl(href, QUrl::StrictMode)));
        if (redirect.status != 302)
            return {};
        const QUrl location(QString::fromUtf8(redirect.headers.value("location")), QUrl::StrictMode);
        // The tokens travel in the fragment; FullyEncoded leaves the state's escapes in place for
        // the caller to decode.
        return QUrlQuery(location.fragment(QUrl::FullyEncoded));
    }
    return {};
}

// The answer is returned whatever its status; callers check it.
Response TestDevstack::exchange(const QString &googleAccessToken) {
    QUrlQuery form;
    const std::pair<const char *, QString> fields[] = {
        {"client_id", QStringLiteral("brasko-group-mobile")},
        {"client_secret", QStringLiteral("corvane-development-secret")},
        {"grant_type", QStringLiteral("urn:ietf:params:oauth:grant-type:token-exchange")},
        {"subject_issuer", QStringLiteral("google")},
        {"subject_token_type", QStringLiteral("urn:ietf:params:oauth:token-type:access_token")},
        {"subject_token", googleAccessToken}};
    // Encoding first lets the grant's colons and the token's characters pass through form.query
    // unchanged.
    for (const auto &[key, value] : fields)
        form.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return send("POST", identity(kTokenPath), form.query(QUrl::FullyEncoded).toUtf8(),
                {{"content-type", "application/x-www-form-urlencoded"},
                 {"subject_token", googleAccessToken.toUtf8()}});
}

// The refresh token goes into the form as given, without percent-encoding.
Response TestDevstack::refreshAtIdentity(const QString &refreshToken) {
    const QString form =
        QStringLiteral("client_id=brasko-group-mobile&grant_type=refresh_token&refresh_token=") +
        refreshToken + QStringLiteral("&client_secret=corvane-development-secret");
    return send("POST", identity(kTokenPath), form.toUtf8(),
                {{"content-type", "application/x-www-form-urlencoded"}});
}

// A failed sign-in still leads to an exchange, with an empty token; any non-200 answer yields a
// null Json.
Json TestDevstack::identityTokensFor(const QString &accountSub) {
    const QUrlQuery fragment = signInWithGoogle(accountSub);
    const Response tokens =
        exchange(fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded));
    return tokens.status == 200 ? tokens.json() : Json();
}

// Tokens missing from identityTokens are sent as empty strings, and the device fields other than
// serial and name are fixed. Returns null unless the backend answers 200.
Json TestDevstack::login(const Json &identityTokens, const QString &serial, const QString &name) {
    const Json input = {{"access", identityTokens.value("access_token", "")},
                        {"refresh", identityTokens.value("refresh_token", "")},
                        {"deviceInfo",
                         {{"serialNumber", serial.toStdString()},
                          {"udid", "11111111-2222-4333-8444-555555555555"},
                          {"model", "Mac14,2"},
                          {"name", name.toStdString()},
                          {"system", 0}}}};
    const Response response = rpc(QStringLiteral("authorization.login"), {{"input", input}});
    return response.status == 200 ? response.json() : Json();
}

// The default serial is shared by the tests that do not pass one, so repeated calls register the
// same computer again.
Json TestDevstack::loginAs(const QString &accountSub, const QString &serial) {
    return login(identityTokensFor(accountSub), serial);
}

// ---- Google ----

void TestDevstack::googleChooserAndRedirect() {
    // The query goes in through setQuery without the extra encoding signInWithGoogle applies; only
    // the chooser page itself is checked with it.
    QUrl start = google(QStringLiteral("/o/oauth2/v2/auth"));
    start.setQuery(authorizationQuery());
    const Response page = get(start);
    QCOMPARE(page.status, 200);
    QVERIFY(page.headers.value("content-type").startsWith("text/html"));
    // Every seeded account is listed on the chooser page, the one without an employee record
    // included.
    for (const char *email : {"mira.kovac@brasko-group.example", "daniel.orlov@brasko-group.example",
                              "lena.vogel@brasko-group.example", "petar.ilic@partner.example"})
        QVERIFY2(page.body.contains(email), email);

    const QUrlQuery fragment = signInWithGoogle(kMira);
    // The state comes back, once decoded, exactly as sent, odd characters included.
    QCOMPARE(fragment.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
             QStringLiteral("st+te/with%odd&chars"));
    QCOMPARE(fragment.queryItemValue(QStringLiteral("token_type")), QStringLiteral("Bearer"));
    // expires_in is compared as the exact text 3599.
    QCOMPARE(fragment.queryItemValue(QStringLiteral("expires_in")), QStringLiteral("3599"));
    QVERIFY(!fragment.queryItemValue(QStringLiteral("access_token")).isEmpty());
    // Only the claims are read here; the token's signature is not checked.
    const Json idToken = payloadOf(fragment.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded));
    QCOMPARE(text(idToken, "sub"), kMira);
    QCOMPARE(text(idToken, "aud"), kGoogleClientId);
    QCOMPARE(text(idToken, "nonce"), QStringLiteral("n0nce"));
    QCOMPARE(text(idToken, "email"), QStringLiteral("mira.kovac@brasko-group.example"));
    QVERIFY(idToken.at("exp").get<qint64>() > idToken.at("iat").get<qint64>());

    // The redirect goes to the loopback address the client gave, with the tokens in the fragment only.
    QUrl chosen = google(QStringLiteral("/o/oauth2/v2/auth/choose"));
    // Calling the choose endpoint directly, with an account added to the same parameters, skips
    // the page.
    QUrlQuery chooseQuery = authorizationQuery();
    chooseQuery.addQueryItem(QStringLiteral("account"), kDaniel);
    chosen.setQuery(chooseQuery);
    const QUrl location(QString::fromUtf8(get(chosen).headers.value("location")));
    // With its fragment removed the location is exactly the redirect_uri of authorizationQuery.
    QCOMPARE(location.adjusted(QUrl::RemoveFragment), QUrl(QStringLiteral("http://127.0.0.1:51234")));
    QVERIFY(location.hasFragment());

    QUrlQuery unknown = authorizationQuery();
    unknown.addQueryItem(QStringLiteral("account"), QStringLiteral("nobody"));
    chosen.setQuery(unknown);
    // An unknown account is refused with 400 and no Location header, so the client is never sent
    // back to its loopback address with nothing.
    const Response refused = get(chosen);
    QCOMPARE(refused.status, 400);
    QVERIFY(!refused.headers.contains("location"));
}

void TestDevstack::googleRefusesInvalidRequests_data() {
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
    // The scope must name profile besides openid and email.
    QTest::newRow("scope without profile") << "scope"
                                           << "openid email"
                                           << "invalid_scope";
    QTest::newRow("plain challenge") << "code_challenge_method"
                                     << "plain"
                                     << "invalid_request";
    // A three-character challenge is refused as too short.
    QTest::newRow("short challenge") << "code_challenge"
                                     << "abc"
                                     << "invalid_request";
    QTest::newRow("no state") << "state"
                              << ""
                              << "invalid_request";
    QTest::newRow("no nonce") << "nonce"
                              << ""
                              << "invalid_request";
    // none combined with select_account is refused.
    QTest::newRow("bad prompt") << "prompt"
                                << "none select_account"
                                << "invalid_request";
}

// Each row is tried on both the chooser and the choose endpoint; the second also gets a valid
// account, so the row's parameter is the only fault in the request.
void TestDevstack::googleRefusesInvalidRequests() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QUrlQuery query = authorizationQuery();
    query.removeAllQueryItems(key);
    // An empty value means the parameter is left out entirely.
    if (!value.isEmpty())
        query.addQueryItem(key, value);
    for (const QString &path :
         {QStringLiteral("/o/oauth2/v2/auth"), QStringLiteral("/o/oauth2/v2/auth/choose")}) {
        QUrlQuery withAccount = query;
        if (path.endsWith(QLatin1String("choose")))
            withAccount.addQueryItem(QStringLiteral("account"), kMira);
        QUrl url = google(path);
        url.setQuery(withAccount);
        const Response response = get(url);
        QCOMPARE(response.status, 400);
        QVERIFY2(!response.headers.contains("location"), "an invalid request must never be redirected");
        // The error name must appear in the body, which is printed when it does not.
        QVERIFY2(response.body.contains(error.toUtf8()), response.body.constData());
    }
}

void TestDevstack::googleUserInfo() {
    const QString token =
        signInWithGoogle(kMira).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const QUrl url = google(QStringLiteral("/oauth2/v3/userinfo"));
    const Response info = send("GET", url, {}, {{"Authorization", "Bearer " + token.toUtf8()}});
    QCOMPARE(info.status, 200);
    const Json profile = info.json();
    QCOMPARE(text(profile, "sub"), kMira);
    QCOMPARE(text(profile, "name"), QStringLiteral("Mira Kovač"));
    QCOMPARE(text(profile, "email"), QStringLiteral("mira.kovac@brasko-group.example"));
    const Response picture = get(QUrl(text(profile, "picture")));
    QCOMPARE(picture.status, 200);
    QCOMPARE(picture.headers.value("content-type"), QByteArray("image/png"));
    // PNG files begin with byte 0x89 followed by the letters PNG.
    QVERIFY(picture.body.startsWith("\x89PNG"));

    QCOMPARE(send("GET", url, {}, {{"Authorization", "Bearer not-a-token"}}).status, 401);
    QCOMPARE(get(url).status, 401);
}

// ---- Identity server ----

void TestDevstack::tokenExchange() {
    // Short lifetimes give known numbers: the answer's expires_in and refresh_expires_in must read
    // 120 and 600, and each token's exp minus iat the same.
    QCOMPARE(control("PUT", QStringLiteral("/token-lifetimes"),
                     {{"identityAccess", 120}, {"identityRefresh", 600}})
                 .status,
             200);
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
    // The second-to-last character lies inside the signature part; switching it between 'A' and
    // 'B' changes it whatever it was.
    forged[forged.size() - 2] =
        forged.at(forged.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const Json forgedTokens = {{"access_token", forged.toStdString()},
                               {"refresh_token", tokens.at("refresh_token")}};
    // The forged login must fail while the untouched tokens still log in, which pins the refusal
    // on the signature.
    QVERIFY(login(forgedTokens, QStringLiteral("C02DV1MK0001")).is_null());
    QVERIFY(login(tokens, QStringLiteral("C02DV1MK0001")).is_object());
}

void TestDevstack::tokenEndpointRefusals_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    const QString client =
        QStringLiteral("client_id=brasko-group-mobile&client_secret=corvane-development-secret&");
    // Forms in these rows are sent raw, so the grant URN is written pre-encoded, %3A for each ':'.
    const QString exchange =
        QStringLiteral("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Atoken-exchange&");
    const QString form = QStringLiteral("application/x-www-form-urlencoded");
    // A wrong or missing secret gives 401 invalid_client even where the grant itself is
    // incomplete, so the client is checked first.
    QTest::newRow("wrong secret")
        << kTokenPath << form << "client_id=brasko-group-mobile&client_secret=guess&grant_type=refresh_token"
        << 401 << "invalid_client";
    QTest::newRow("no client") << kTokenPath << form << "grant_type=refresh_token&refresh_token=x" << 401
                               << "invalid_client";
    QTest::newRow("unknown grant") << kTokenPath << form << client + QLatin1String("grant_type=password")
                                   << 400 << "unsupported_grant_type";
    // client ends in '&', so this form has credentials but no grant_type at all.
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
    // Same endpoint with a JSON body: only form encoding is accepted.
    QTest::newRow("JSON body") << kTokenPath << "application/json"
                               << "{}" << 400 << "invalid_request";
    // Another realm is 404, and its body is not checked for an error name.
    QTest::newRow("other realm") << "/auth/realms/elsewhere/protocol/openid-connect/token" << form
                                 << client + QLatin1String("grant_type=refresh_token") << 404 << "";
}

void TestDevstack::tokenEndpointRefusals() {
    QFETCH(QString, path);
    QFETCH(QString, contentType);
    QFETCH(QString, form);
    QFETCH(int, status);
    QFETCH(QString, error);
    // The form goes out exactly as written in the row, under the row's content type.
    const Response response =
        send("POST", identity(path), form.toUtf8(), {{"Content-Type", contentType.toUtf8()}});
    QCOMPARE(response.status, status);
    // Only rows that name an error check the body.
    if (!error.isEmpty())
        QCOMPARE(text(response.json(), "error"), error);
}

void TestDevstack::tokenRefresh() {
    const Json tokens = identityTokensFor(kMira);
    // Refreshes with whatever refresh_token the given object holds, so an object with a different
    // token can be passed in.
    auto refresh = [this](const Json &pair) {
        return refreshAtIdentity(text(pair, "refresh_token"));
    };
    const Response renewed = refresh(tokens);
    QCOMPARE(renewed.status, 200);
    QVERIFY(text(renewed.json(), "access_token") != text(tokens, "access_token"));
    // The sid claim is unchanged, so a refresh renews the same session rather than opening
    // another.
    QCOMPARE(text(payloadOf(text(renewed.json(), "access_token")), "sid"),
             text(payloadOf(text(tokens, "access_token")), "sid"));

    // An access token where a refresh token belongs is refused.
    const Json swapped = {{"refresh_token", tokens.at("access_token")}};
    // An access token offered as a refresh token is refused with invalid_grant.
    QCOMPARE(text(refresh(swapped).json(), "error"), QStringLiteral("invalid_grant"));

    // With a lifetime of 0 the refresh token is expired as soon as it is issued.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"identityRefresh", 0}});
    // The control call above is not checked; this refusal shows the zero lifetime took effect.
    const Response expired = refresh(identityTokensFor(kMira));
    QCOMPARE(expired.status, 400);
    QCOMPARE(text(expired.json(), "error"), QStringLiteral("invalid_grant"));
}

// ---- Backend ----

void TestDevstack::backendSessionLifecycle() {
    const Json tokens = identityTokensFor(kMira);
    // A Cyrillic device name checks that UTF-8 text survives the login and the device list.
    const Json session = login(tokens, QStringLiteral("NEWSERIAL001"), QStringLiteral("Мирин Mac"));
    QVERIFY(session.is_object());
    // A login answer holds exactly two fields, access and refresh.
    QCOMPARE(session.size(), std::size_t(2));
    const QString key = text(session, "access");
    QVERIFY(!text(session, "refresh").isEmpty());

    const Response me = rpc(QStringLiteral("employee.me"), Json::object(), key);
    QCOMPARE(me.status, 200);
    const Json user = me.json();
    std::vector<std::string> keys;
    // ordered_json keeps the server's key order, so this compares the fields and their order with
    // the list below.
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
    // jobPosition is an object whose translation field holds the displayed title.
    QCOMPARE(text(user.at("jobPosition"), "translation"), QStringLiteral("QA engineer"));
    QCOMPARE(text(user, "createdAt"), QStringLiteral("2022-04-11T08:00:00.000Z"));
    // The profile picture link must be served by the backend itself.
    const Response picture = get(QUrl(text(user, "linkProfilePicture")));
    QCOMPARE(picture.status, 200);
    QVERIFY(picture.body.startsWith("\x89PNG"));

    // The new computer is registered, after the four known ones, and is not the default.
    const Response devices = rpc(QStringLiteral("devices.myDevices"), Json::object(), key);
    QCOMPARE(devices.status, 200);
    const Json list = devices.json();
    QCOMPARE(list.size(), std::size_t(5));
    // The first entry is a seeded device with a fixed addedAt value.
    QCOMPARE(text(list.at(0), "addedAt"), QStringLiteral("2023-12-31T23:30:00.000Z"));
    const Json &added = list.at(4);
    QCOMPARE(text(added, "serialNumber"), QStringLiteral("NEWSERIAL001"));
    QCOMPARE(text(added, "name"), QStringLiteral("Мирин Mac"));
    QCOMPARE(added.at("isDefault").get<bool>(), false);
    // A newly added device has matching addedAt and lastUpdated.
    QCOMPARE(text(added, "addedAt"), text(added, "lastUpdated"));

    // Signing in again from the same computer updates it in place and ends the previous session.
    const Json again =
        login(identityTokensFor(kMira), QStringLiteral("NEWSERIAL001"), QStringLiteral("Renamed"));
    // A second login with the same serial and another name, on fresh identity tokens.
    QVERIFY(again.is_object());
    const Json after = rpc(QStringLiteral("devices.myDevices"), Json::object(), text(again, "access")).json();
    QCOMPARE(after.size(), std::size_t(5));
    QCOMPARE(text(after.at(4), "name"), QStringLiteral("Renamed"));
    // Same id: the existing entry was updated, not replaced by a new one.
    QVERIFY(after.at(4).at("id") == added.at("id"));
    const Response replaced = rpc(QStringLiteral("employee.me"), Json::object(), key);
    // The first key is now answered with 500 ServerException, unlike the 401 a missing or forged
    // key gets.
    QCOMPARE(replaced.status, 500);
    QCOMPARE(text(replaced.json(), "className"), QStringLiteral("ServerException"));

    // Logout ends the session: the key is then refused with the backend's own error object.
    const QString current = text(again, "access");
    // Logout is called with the current key, not the one already ended.
    QCOMPARE(rpc(QStringLiteral("authorization.logout"), Json::object(), current).status, 200);
    const Response ended = rpc(QStringLiteral("employee.me"), Json::object(), current);
    QCOMPARE(ended.status, 500);
    // Compared as compact text: the exact fields, values and key order the client parses.
    QCOMPARE(
        dump(ended.json()),
        QByteArray(
            R"({"className":"ServerException","data":{"message":"Device session not found","errorType":3}})"));
}

void TestDevstack::backendRefusals_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    // A missing or forged key gets a plain "Unauthorized" on any endpoint, logout included.
    QTest::newRow("no key") << QByteArray("POST") << "/employee.me" << QByteArray(R"({"method":"call"})")
                            << 401 << QByteArray("Unauthorized");
    QTest::newRow("forged key") << QByteArray("POST") << "/devices.myDevices"
                                << QByteArray(R"({"auth":"a.b.c","method":"call"})") << 401
                                << QByteArray("Unauthorized");
    QTest::newRow("logout without key")
        << QByteArray("POST") << "/authorization.logout" << QByteArray(R"({"method":"call"})") << 401
        << QByteArray("Unauthorized");
    // A form-encoded body is not JSON: 400.
    QTest::newRow("not JSON") << QByteArray("POST") << "/employee.me" << QByteArray("auth=x") << 400
                              << QByteArray();
    // Only the method call is served; any other method is a bad request.
    QTest::newRow("other method") << QByteArray("POST") << "/employee.me"
                                  << QByteArray(R"({"method":"list"})") << 400 << QByteArray();
    QTest::newRow("unknown endpoint") << QByteArray("POST") << "/employee.fire"
                                      << QByteArray(R"({"method":"call"})") << 404 << QByteArray();
    // GET is refused with 405 on an RPC endpoint.
    QTest::newRow("GET") << QByteArray("GET") << "/employee.me" << QByteArray() << 405 << QByteArray();
    QTest::newRow("login without input") << QByteArray("POST") << "/authorization.login"
                                         << QByteArray(R"({"method":"call"})") << 400 << QByteArray();
}

void TestDevstack::backendRefusals() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    // Every row claims JSON, so the not-JSON row fails on its body, not on its content type.
    const Response response = send(verb, backend(path), body, {{"Content-Type", "application/json"}});
    QCOMPARE(response.status, status);
    // Plain text, not an error object: the client turns it into a status error carrying this text.
    QVERIFY(response.headers.value("content-type").startsWith("text/plain"));
    // Rows with an empty answer check only the status and the content type.
    if (!answer.isEmpty())
        QCOMPARE(response.body, answer);
}

void TestDevstack::backendLoginChecksIdentity() {
    // Tokens of another issuer (here: the Google ID token) are not identity-server tokens.
    const QUrlQuery fragment = signInWithGoogle(kMira);
    // The Google ID token is offered as both access and refresh token.
    const QString idToken = fragment.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
    // The device fields are placeholders; only the tokens are under test.
    const Json input = {
        {"access", idToken.toStdString()},
        {"refresh", idToken.toStdString()},
        {"deviceInfo", {{"serialNumber", "S"}, {"udid", ""}, {"model", "M"}, {"name", "N"}, {"system", 0}}}};
    const Response forged = rpc(QStringLiteral("authorization.login"), {{"input", input}});
    QCOMPARE(forged.status, 401);
    QCOMPARE(text(forged.json(), "className"), QStringLiteral("authorization.AuthException"));
    QCOMPARE(forged.json().at("data").at("errorType").get<int>(), 0);

    // A Google account without an employee record passes the identity server but not the backend.
    const Json partner = identityTokensFor(kPartner);
    // The identity server still issues tokens for this account.
    QVERIFY(partner.is_object());
    // Reuses the device fields of the first attempt, swapping in the partner's tokens.
    Json partnerInput = input;
    partnerInput["access"] = partner.at("access_token");
    partnerInput["refresh"] = partner.at("refresh_token");
    const Response unknown = rpc(QStringLiteral("authorization.login"), {{"input", partnerInput}});
    // A known identity without an employee gives 500 ServerException, not the 401 that foreign
    // tokens get.
    QCOMPARE(unknown.status, 500);
    QCOMPARE(text(unknown.json(), "className"), QStringLiteral("ServerException"));
    QCOMPARE(unknown.json().at("data").at("errorType").get<int>(), 0);

    // An operating-system index outside the enum is a bad request.
    partnerInput["deviceInfo"]["system"] = 7;
    // The 400 comes even with tokens that would otherwise give 500, so the device info is checked
    // before the employee lookup.
    QCOMPARE(rpc(QStringLiteral("authorization.login"), {{"input", partnerInput}}).status, 400);
}

void TestDevstack::backendRefreshAcceptsExpiredKey() {
    // The client's renewal: the stored session's refresh token goes to the identity server, the
    // new identity tokens go to the backend with the old (here already expired) key.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 0}});
    // With backendAccess 0 the key expires as it is issued, which the claims below show as exp
    // equal to iat.
    const Json session = loginAs(kMira);
    const QString expiredKey = text(session, "access");
    const Json claims = payloadOf(expiredKey);
    QCOMPARE(claims.at("exp").get<qint64>(), claims.at("iat").get<qint64>());
    // The expired key is refused like a missing one, with 401.
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), expiredKey).status, 401);

    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 3600}});
    const Response identityRefresh = refreshAtIdentity(text(session, "refresh"));
    QCOMPARE(identityRefresh.status, 200);
    const Json fresh = identityRefresh.json();
    const Json input = {{"access", fresh.at("access_token")}, {"refresh", fresh.at("refresh_token")}};
    const Response renewed =
        rpc(QStringLiteral("authorization.refreshToken"), {{"input", input}}, expiredKey);
    QCOMPARE(renewed.status, 200);
    const QString newKey = text(renewed.json(), "access");
    // The new key lives the 3600 s set just before; the expired key was still enough to authorise
    // the renewal.
    QCOMPARE(payloadOf(newKey).at("exp").get<qint64>() - payloadOf(newKey).at("iat").get<qint64>(), 3600);
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), newKey).status, 200);

    // Identity tokens of another employee cannot renew this session.
    const Json other = identityTokensFor(kDaniel);
    const Json otherInput = {{"access", other.at("access_token")}, {"refresh", other.at("refresh_token")}};
    // The key's employee and the identity tokens' employee must match, or the renewal is an
    // AuthException.
    const Response refused =
        rpc(QStringLiteral("authorization.refreshToken"), {{"input", otherInput}}, expiredKey);
    QCOMPARE(text(refused.json(), "className"), QStringLiteral("authorization.AuthException"));

    // An identity access token is no backend key, and a lapsed session refresh token is refused.
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), text(fresh, "access_token")).status, 401);
    // With backendRefresh 0 a new session's refresh token is already expired, and the identity
    // server turns it down with invalid_grant.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendRefresh", 0}});
    const Response lapsed = refreshAtIdentity(text(loginAs(kMira), "refresh"));
    QCOMPARE(lapsed.status, 400);
    QCOMPARE(text(lapsed.json(), "error"), QStringLiteral("invalid_grant"));
}

// The key is refused from its exp on: at 20 s, where now equals exp, it fails; at 15 s it passes.
void TestDevstack::backendKeyLifetime_data() {
    QTest::addColumn<qint64>("later");
    QTest::addColumn<bool>("accepted");
    // The key lives 20 s; the devstack's clock is moved on instead of waiting.
    QTest::newRow("fresh") << qint64(0) << true;
    QTest::newRow("near its end") << qint64(15) << true;
    QTest::newRow("at its end") << qint64(20) << false;
    QTest::newRow("long past") << qint64(86400) << false;
}

void TestDevstack::backendKeyLifetime() {
    QFETCH(qint64, later);
    QFETCH(bool, accepted);
    const Response lifetimes = control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 20}});
    // The control answer echoes the lifetime just set.
    QCOMPARE(lifetimes.json().value("backendAccess", 0), 20);
    const Json session = loginAs(kMira);
    const QString key = text(session, "access");
    const Json claims = payloadOf(key);
    QCOMPARE(claims.at("exp").get<qint64>() - claims.at("iat").get<qint64>(), 20);
    // The offset moves the program's clock forward by later seconds; with 20 it reaches the key's
    // exp.
    QCOMPARE(control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", later}}).status, 200);

    // The handshake socket is dropped right after reading, so an accepted stream does not stay
    // open.
    const Response stream = upgrade(QStringLiteral("auth=") + key);
    QCOMPARE(stream.status, accepted ? 101 : 401);
    if (!accepted) {
        QCOMPARE(stream.body, QByteArray("Unauthorized"));
        // A refused handshake leaves no stream counted as open.
        QCOMPARE(openStreams(), 0);
    }

    // A refused key gets the answer a missing one gets; logout too needs a live key.
    for (const char *endpoint : {"employee.me", "devices.myDevices", "authorization.logout"}) {
        // Logout is last in the list: in the accepted case it ends the session, so any entry after
        // it would fail.
        const Response call = rpc(QLatin1String(endpoint), Json::object(), key);
        if (accepted) {
            QVERIFY2(call.status == 200, endpoint);
            continue;
        }
        // The same call without a key, so a refusal for expiry can be compared byte for byte with
        // a refusal for no key.
        const Response keyless = rpc(QLatin1String(endpoint), Json::object());
        QVERIFY2(call.status == 401, endpoint);
        QCOMPARE(call.body, keyless.body);
        QCOMPARE(call.headers.value("content-type"), keyless.headers.value("content-type"));
    }
    // Accepted rows end here; the renewal below only matters when the key was refused.
    if (accepted)
        return;

    // The client's renewal still works with the expired key, and its new key is let in.
    const Json identityTokens = refreshAtIdentity(text(session, "refresh")).json();
    const Json input = {{"access", identityTokens.value("access_token", "")},
                        {"refresh", identityTokens.value("refresh_token", "")}};
    const Response renewed = rpc(QStringLiteral("authorization.refreshToken"), {{"input", input}}, key);
    QCOMPARE(renewed.status, 200);
    const QString newKey = text(renewed.json(), "access");
    // The renewed key is judged by the same shifted clock and is let in.
    QCOMPARE(upgrade(QStringLiteral("auth=") + newKey).status, 101);
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), newKey).status, 200);
}

// Six rows: each cause crossed with each place a refusal can show, named like "revoked, backend
// refresh".
void TestDevstack::refreshRefusals_data() {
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

void TestDevstack::refreshRefusals() {
    QFETCH(QString, cause);
    QFETCH(QString, where);
    // The backend route answers with its own error object, the identity-server routes with an
    // OAuth error, so the checks below differ.
    const bool atBackend = where == QLatin1String("backend refresh");
    // Picks the route by the row; the backend route sends the identity tokens with the session's
    // key as auth.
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
    // Sign-in and login happen after any lifetime change, so the tokens carry the shortened
    // lifetimes.
    const Json identityTokens = identityTokensFor(kMira);
    const Json session = login(identityTokens, QStringLiteral("C02DV1MK0001"));
    QVERIFY(session.is_object());
    if (cause == QLatin1String("revoked")) {
        const Response revoked = control("POST", QStringLiteral("/refresh-tokens/revoke"));
        QCOMPARE(revoked.status, 200);
        QCOMPARE(revoked.json().value("revoked", -1), 2); // the identity server's and the session's
        // A second revoke finds nothing left, so each token is counted once.
        QCOMPARE(control("POST", QStringLiteral("/refresh-tokens/revoke")).json().value("revoked", -1), 0);
    } else {
        // After 60 s both refresh tokens are at their end and refused, as a key is at its exp,
        // while the identity access token still has 540 s left.
        QCOMPARE(control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", 60}}).status, 200);
    }

    const Response refused = attempt(identityTokens, session);
    if (atBackend) {
        QCOMPARE(refused.status, 401);
        const Json answer = refused.json();
        QCOMPARE(text(answer, "className"), QStringLiteral("authorization.AuthException"));
        const auto data = answer.find("data");
        QVERIFY2(data != answer.end() && text(*data, "message").contains(QStringLiteral("refresh token")),
                 refused.body.constData());
    } else {
        // The shape of the answer for a token the identity server never issued.
        const Response unknown = refreshAtIdentity(QStringLiteral("a.b.c"));
        // Status, error name, a description and the field count must match those for a token never
        // issued, so a client cannot tell a revoked or expired token from a made-up one.
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.status, unknown.status);
        QCOMPARE(text(refused.json(), "error"), QStringLiteral("invalid_grant"));
        QVERIFY(!text(refused.json(), "error_description").isEmpty());
        QCOMPARE(refused.json().size(), unknown.json().size());
    }

    // A new sign-in brings tokens that work.
    const Json newIdentityTokens = identityTokensFor(kMira);
    // In the expired rows the clock stays shifted: the new tokens are issued at the shifted time
    // and are therefore fresh.
    const Json newSession = login(newIdentityTokens, QStringLiteral("C02DV1MK0001"));
    QVERIFY(newSession.is_object());
    const Response renewed = attempt(newIdentityTokens, newSession);
    // Each route must now succeed; the body is printed when it does not.
    QVERIFY2(renewed.status == 200, renewed.body.constData());
}

// ---- Streaming ----

void TestDevstack::streamingStatusPingAndPushes() {
    // Uses ws on the backend port with the key as the auth query parameter, as the client does.
    const QString key = text(loginAs(kMira), "access");
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&socket, &QWebSocket::disconnected);
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("auth=") + key);
    socket.open(url);
    // Parses the received text frame at index; a frame that is not JSON gives a discarded value.
    auto message = [&](int index) {
        const QByteArray frame = messages.at(index).at(0).toString().toUtf8();
        return Json::parse(frame.constData(), frame.constData() + frame.size(), nullptr, false);
    };

    // The status arrives as soon as the connection opens.
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);
    Json status = message(0);
    QCOMPARE(text(status, "endpoint"), QStringLiteral("devices.deviceStatus"));
    QCOMPARE(text(status.at("object"), "className"), QStringLiteral("devices.DeviceConnectionStatus"));
    const Json &data = status.at("object").at("data");
    QCOMPARE(text(data, "ip"), QStringLiteral("127.0.0.1"));
    QCOMPARE(text(data.at("location").at("city"), "name"), QStringLiteral("Belgrade"));
    QCOMPARE(text(data.at("location").at("country"), "code"), QStringLiteral("RS"));
    QVERIFY(!text(data, "dateTime").isEmpty());

    // The client's ping form; the expected answer is a pong command.
    socket.sendTextMessage(QStringLiteral(R"({"command":"ping","args":{}})"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 5000);
    QCOMPARE(text(message(1), "command"), QStringLiteral("pong"));

    // A new public address is pushed with the location the table gives for it.
    QCOMPARE(control("POST", QStringLiteral("/streaming/device-status"), {{"ip", "203.0.113.10"}}).status,
             200);
    // The spy's count is cumulative, so 3 here means one new frame since the pong.
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 5000);
    status = message(2);
    QCOMPARE(text(status.at("object").at("data"), "ip"), QStringLiteral("203.0.113.10"));
    QCOMPARE(text(status.at("object").at("data").at("location").at("country"), "code"), QStringLiteral("DE"));
    // An address the table does not know is pushed with a null location.
    control("POST", QStringLiteral("/streaming/device-status"), {{"ip", "198.18.0.1"}});
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 4, 5000);
    QVERIFY(message(3).at("object").at("data").at("location").is_null());

    // Raw messages go out as given.
    const Json raw = {{"endpoint", "devices.unknown"}, {"object", {{"className", "int"}, {"data", 1}}}};
    // sent counts the streams reached: the one open socket.
    QCOMPARE(
        control("POST", QStringLiteral("/streaming/push"), {{"message", raw}}).json().at("sent").get<int>(),
        1);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 5, 5000);
    QVERIFY(message(4) == raw);

    // Pings can go unanswered.
    control("POST", QStringLiteral("/streaming/pings"), {{"answer", false}});
    // With answers turned off above, the ping is given 300 ms and the count must not grow; the
    // setting lasts until the next reset.
    socket.sendTextMessage(QStringLiteral(R"({"command":"ping","args":{}})"));
    QTest::qWait(300);
    QCOMPARE(messages.size(), 5);

    // Logout reaches the open stream as the backend's error object.
    QCOMPARE(rpc(QStringLiteral("authorization.logout"), Json::object(), key).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 6, 5000);
    QCOMPARE(text(message(5).at("object"), "className"), QStringLiteral("ServerException"));
    QCOMPARE(message(5).at("object").at("data").at("errorType").get<int>(), 3);

    // dropped counts the streams closed; the client then sees a disconnect and the server's count
    // falls to 0.
    QCOMPARE(control("POST", QStringLiteral("/streaming/drop")).json().at("dropped").get<int>(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(
        control("GET", QStringLiteral("/streaming")).json().at("connections").get<int>(), 0, 5000);
}

// An ended session does not refuse the handshake: the stream opens, and its first frame is the
// error object in place of the status.
void TestDevstack::streamingWithoutSession() {
    const QString key = text(loginAs(kMira), "access");
    QCOMPARE(rpc(QStringLiteral("authorization.logout"), Json::object(), key).status, 200);
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("auth=") + key);
    socket.open(url);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);
    const QByteArray frame = messages.at(0).at(0).toString().toUtf8();
    // Compared as text: the RPC calls' error object, wrapped in the status endpoint's envelope.
    QCOMPARE(
        frame,
        QByteArray(
            R"({"endpoint":"devices.deviceStatus","object":{"className":"ServerException","data":{"message":"Device session not found","errorType":3}}})"));
    socket.close();
}

void TestDevstack::streamingRefusesBadKey_data() {
    QTest::addColumn<QString>("key");
    // A null QString: the request then has no query at all, not an empty auth value.
    QTest::newRow("no key") << QString();
    QTest::newRow("forged key") << QStringLiteral("a.b.c");
    // A placeholder, replaced in the test by a real identity access token.
    QTest::newRow("identity access token") << QStringLiteral("identity");
}

void TestDevstack::streamingRefusesBadKey() {
    QFETCH(QString, key);
    if (key == QLatin1String("identity"))
        key = text(identityTokensFor(kMira), "access_token");
    // Refused at the handshake with the RPC calls' answer, never upgraded and then closed.
    const Response refused = upgrade(key.isNull() ? QString() : QStringLiteral("auth=") + key);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.body, QByteArray("Unauthorized"));
    QVERIFY(refused.headers.value("content-type").startsWith("text/plain"));
    // Refused before any upgrade, so nothing is counted as open.
    QCOMPARE(openStreams(), 0);
    // The log, emptied by the reset, holds just this one /websocket request.
    const Json recorded = control("GET", QStringLiteral("/requests?path=/websocket")).json();
    QCOMPARE(recorded.at("requests").size(), std::size_t(1));

    // As the client meets it.
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy connected(&socket, &QWebSocket::connected);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 the failure signal is errorOccurred; earlier versions have the overloaded error
    // signal, picked with qOverload.
    QSignalSpy failed(&socket, &QWebSocket::errorOccurred);
#else
    QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
#endif
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(key.isNull() ? QString() : QStringLiteral("auth=") + key);
    socket.open(url);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 5000);
    // The client's error text carries the 401 status.
    QVERIFY2(socket.errorString().contains(QStringLiteral("401")), qPrintable(socket.errorString()));
    QCOMPARE(connected.size(), 0);
    QCOMPARE(messages.size(), 0);
}

void TestDevstack::openStreamOutlivesItsKey() {
    // A 20 s key, then the clock jumps an hour, far past its end.
    control("PUT", QStringLiteral("/token-lifetimes"), {{"backendAccess", 20}});
    const QString key = text(loginAs(kMira), "access");
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy closed(&socket, &QWebSocket::disconnected);
    QUrl url = backend(QStringLiteral("/websocket"));
    url.setScheme(QStringLiteral("ws"));
    url.setQuery(QStringLiteral("auth=") + key);
    socket.open(url);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 5000);

    // The key runs out: the open stream goes on, a new one is refused.
    control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", 3600}});
    // The expired key is refused at a new handshake, while the stream opened with it goes on
    // answering below.
    QCOMPARE(upgrade(QStringLiteral("auth=") + key).status, 401);
    socket.sendTextMessage(QStringLiteral(R"({"command":"ping","args":{}})"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, 5000);
    QVERIFY(messages.at(1).at(0).toString().contains(QStringLiteral("pong")));
    QCOMPARE(control("POST", QStringLiteral("/streaming/device-status"), {{"ip", "203.0.113.10"}}).status,
             200);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, 5000);
    QVERIFY(messages.at(2).at(0).toString().contains(QStringLiteral("203.0.113.10")));
    // No disconnect: the open stream is not closed when its key expires.
    QCOMPARE(closed.size(), 0);
    QCOMPARE(openStreams(), 1);
}

// ---- Control ----

void TestDevstack::controlFailuresAndDelays() {
    const QString key = text(loginAs(kMira), "access");
    // times 1: the failure applies to one request only, then the real answer returns.
    const Json failure = {
        {"path", "/employee.me"},
        {"status", 500},
        {"body", {{"className", "ServerException"}, {"data", {{"message", "m"}, {"errorType", 4}}}}},
        {"times", 1}};
    QCOMPARE(control("POST", QStringLiteral("/failures"), failure).status, 200);
    const Response failed = rpc(QStringLiteral("employee.me"), Json::object(), key);
    QCOMPARE(failed.status, 500);
    // A JSON failure body is sent compact and exactly as given.
    QCOMPARE(failed.body,
             QByteArray(R"({"className":"ServerException","data":{"message":"m","errorType":4}})"));
    QCOMPARE(rpc(QStringLiteral("employee.me"), Json::object(), key).status, 200);

    // Failures reach the other stand-ins too, and a plain-text body stays plain text.
    control("POST", QStringLiteral("/failures"),
            {{"server", "identity"}, {"path", kTokenPath.toStdString()}, {"status", 503}, {"body", "down"}});
    // The failure on the identity server's token path answers before any checks, even for a
    // made-up token.
    const Response down = exchange(QStringLiteral("x"));
    QCOMPARE(down.status, 503);
    QCOMPARE(down.body, QByteArray("down"));
    QCOMPARE(control("DELETE", QStringLiteral("/failures")).status, 200);
    // After DELETE the same made-up token reaches the real endpoint: 400.
    QCOMPARE(exchange(QStringLiteral("x")).status, 400);

    // No status: the real answer, only delayed by 400 ms.
    control("POST", QStringLiteral("/failures"), {{"path", "/devices.myDevices"}, {"delayMs", 400}});
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(rpc(QStringLiteral("devices.myDevices"), Json::object(), key).status, 200);
    // 20 ms of slack below the 400 ms delay allow for timer granularity.
    QVERIFY2(timer.elapsed() >= 380, qPrintable(QString::number(timer.elapsed())));
}

void TestDevstack::delayedAnswerSurvivesAbortedRequest() {
    // A 300 ms delay, once, on the feed.
    control("POST", QStringLiteral("/failures"),
            {{"path", "/updates/appcast.xml"}, {"delayMs", 300}, {"times", 1}});
    QNetworkReply *reply = nullptr;
    // Started but not awaited; the reply is this test's to abort and delete.
    send("GET", backend(QStringLiteral("/updates/appcast.xml")), {}, {}, &reply);
    // Aborted at 50 ms, long before the 300 ms answer is due.
    QTest::qWait(50);
    reply->abort();
    reply->deleteLater();
    // Waits past the delay so the server writes to a closed connection; the next request shows it
    // still serves.
    QTest::qWait(500);
    QCOMPARE(get(backend(QStringLiteral("/updates/appcast.xml"))).status, 200);
}

void TestDevstack::controlCutAnswersAndOutages() {
    // With a status and body, cut makes the answer stop partway through that body.
    control("POST", QStringLiteral("/failures"),
            {{"path", "/updates/appcast.xml"},
             {"status", 200},
             {"body", "0123456789"},
             {"cut", true},
             {"times", 1}});
    const Response cut = get(backend(QStringLiteral("/updates/appcast.xml")));
    QCOMPARE(cut.status, 200);
    // The head says 200, but the reply ends in an error because the body is short.
    QVERIFY2(cut.error != QNetworkReply::NoError, "a cut answer must not arrive whole");
    // The body is a strict prefix of the ten bytes announced.
    QVERIFY(QByteArray("0123456789").startsWith(cut.body) && cut.body.size() < 10);
    QCOMPARE(get(backend(QStringLiteral("/updates/appcast.xml"))).status, 200);

    // Gone: nothing listens, then the same port answers again.
    QCOMPARE(control("POST", QStringLiteral("/outage"), {{"ms", 800}}).status, 200);
    // Inside the 800 ms outage: the connection is refused, so no status arrives.
    QTest::qWait(300);
    const Response away = get(backend(QStringLiteral("/updates/appcast.xml")));
    QCOMPARE(away.status, 0);
    QCOMPARE(away.error, QNetworkReply::ConnectionRefusedError);
    // Polls until the same port serves again, within 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(get(backend(QStringLiteral("/updates/appcast.xml"))).status, 200, 5000);
}

void TestDevstack::controlDamagesGoogleRedirect_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("missing");
    QTest::newRow("no access token") << QStringLiteral("no-access-token") << QStringLiteral("access_token");
    QTest::newRow("no identity token") << QStringLiteral("no-id-token") << QStringLiteral("id_token");
    // An altered state leaves nothing missing: its value differs instead.
    QTest::newRow("state altered") << QStringLiteral("state") << QString();
}

void TestDevstack::controlDamagesGoogleRedirect() {
    QFETCH(QString, fault);
    QFETCH(QString, missing);
    QCOMPARE(
        control("POST", QStringLiteral("/google/redirect-fault"), {{"fault", fault.toStdString()}}).status,
        200);
    const QUrlQuery fragment = signInWithGoogle(kMira);
    // A non-empty fragment means the damaged redirect still came as a 302.
    QVERIFY(!fragment.isEmpty());
    if (missing.isEmpty()) {
        QVERIFY(fragment.hasQueryItem(QStringLiteral("state")));
        QVERIFY(fragment.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) !=
                authorizationQuery().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    } else {
        QVERIFY(!fragment.hasQueryItem(missing));
    }
    // Only the named part is damaged; token_type remains.
    QVERIFY(fragment.hasQueryItem(QStringLiteral("token_type")));
    QCOMPARE(control("DELETE", QStringLiteral("/google/redirect-fault")).status, 200);
    // After DELETE the redirect is sound again, with the state intact and both tokens present.
    const QUrlQuery sound = signInWithGoogle(kMira);
    QCOMPARE(sound.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded),
             authorizationQuery().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    QVERIFY(sound.hasQueryItem(QStringLiteral("access_token")) &&
            sound.hasQueryItem(QStringLiteral("id_token")));
}

void TestDevstack::controlRequestLog() {
    // After the reset the log holds only this sign-in and login.
    const Json tokens = identityTokensFor(kMira);
    login(tokens, QStringLiteral("C02DV1MK0001"));
    const Json logins =
        control("GET", QStringLiteral("/requests?server=backend&path=/authorization.login")).json();
    // Filtered by server and path: exactly one login.
    QCOMPARE(logins.at("requests").size(), std::size_t(1));
    const Json &entry = logins.at("requests").at(0);
    QCOMPARE(text(entry, "method"), QStringLiteral("POST"));
    // Header names are stored in lower case.
    QCOMPARE(text(entry.at("headers"), "content-type"), QStringLiteral("application/json"));
    // The body is kept as text and parsed here to check what the client sent.
    const std::string body = entry.at("body").get<std::string>();
    const Json sent = Json::parse(body, nullptr, false);
    QCOMPARE(text(sent.at("input"), "access"), text(tokens, "access_token"));
    QCOMPARE(text(sent, "method"), QStringLiteral("call"));

    const Json exchanges = control("GET", QStringLiteral("/requests?server=identity")).json();
    // Exactly one identity-server request, the exchange, its form as exchange() encodes it.
    QCOMPARE(exchanges.at("requests").size(), std::size_t(1));
    QVERIFY(text(exchanges.at("requests").at(0), "body").contains(QStringLiteral("subject_issuer=google")));
    QVERIFY(!control("GET", QStringLiteral("/requests?server=google")).json().at("requests").empty());

    QCOMPARE(control("DELETE", QStringLiteral("/requests")).status, 200);
    QVERIFY(control("GET", QStringLiteral("/requests")).json().at("requests").empty());
}

void TestDevstack::controlCredentialsListsWhatWasIssued() {
    // The exchange is called by hand to keep both the fragment and the identity tokens.
    const QUrlQuery fragment = signInWithGoogle(kMira);
    const Json tokens =
        exchange(fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded)).json();
    const Json session = login(tokens, QStringLiteral("C02DV1MK0001"));
    QVERIFY(!session.is_null());

    const Json credentials = control("GET", QStringLiteral("/credentials")).json();
    QMultiHash<QString, QString> listed;
    for (const Json &entry : credentials.at("credentials"))
        listed.insert(text(entry, "kind"), text(entry, "value"));
    // Each kind must list the value the flow actually produced; the authorization code comes from
    // the fragment, since the response type asks for a code too.
    const std::pair<const char *, QString> expected[] = {
        {"codeChallenge", QStringLiteral("E9Melhoe2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")},
        {"googleAccess", fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded)},
        {"googleId", fragment.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded)},
        {"authorizationCode", fragment.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
        {"identityAccess", text(tokens, "access_token")},
        {"identityRefresh", text(tokens, "refresh_token")},
    };
    for (const auto &[kind, value] : expected) {
        QVERIFY2(!value.isEmpty(), kind);
        QVERIFY2(listed.values(QLatin1String(kind)).contains(value),
                 qPrintable(QLatin1String(kind) + QLatin1Char(' ') +
                            listed.values(QLatin1String(kind)).join(QLatin1Char(' '))));
    }
    // One login, so exactly one backend key and one session refresh token.
    QCOMPARE(listed.values(QStringLiteral("backendBearer")).size(), 1);
    QCOMPARE(listed.values(QStringLiteral("backendRefresh")).size(), 1);

    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    // The reset forgets every issued credential.
    QVERIFY(control("GET", QStringLiteral("/credentials")).json().at("credentials").empty());
}

void TestDevstack::controlReleasesFeedTheAppcast() {
    const Response standard = get(backend(QStringLiteral("/updates/appcast.xml")));
    QCOMPARE(standard.status, 200);
    // Read as the client reads it: build 1 for macOS and for Linux, nothing newer.
    const QList<corvane::UpdateRelease> seeded = corvane::parseAppcast(standard.body);
    QCOMPARE(seeded.size(), 2);
    for (const corvane::UpdateRelease &release : seeded)
        QCOMPARE(release.version, QStringLiteral("1"));

    // Replaces the feed with two releases; the second adds a minimum system version.
    const Json releases = {
        {"releases",
         {{{"version", "1"}, {"shortVersionString", "1.0.0"}},
          {{"version", "2"}, {"shortVersionString", "1.1.0"}, {"minimumSystemVersion", "12.0"}}}}};
    QCOMPARE(control("PUT", QStringLiteral("/releases"), releases).status, 200);
    const Response offered = get(backend(QStringLiteral("/updates/appcast.xml")));
    // parseAppcast is the client's own parser, so the feed must read correctly through it.
    const QList<corvane::UpdateRelease> parsed = corvane::parseAppcast(offered.body);
    QCOMPARE(parsed.size(), 2);
    QCOMPARE(parsed.at(1).shortVersionString, QStringLiteral("1.1.0"));
    QCOMPARE(parsed.at(1).minimumSystemVersion, QStringLiteral("12.0"));
    // readFeed also checks the namespaced names themselves, which the client parser need not
    // enforce.
    const auto items = readFeed(offered.body);
    QVERIFY2(items && items->size() == 2, offered.body.constData());
    const FeedItem &newer = items->at(1);
    QCOMPARE(newer.enclosure.value(QStringLiteral("sparkle:version")), QStringLiteral("2"));
    QCOMPARE(newer.enclosure.value(QStringLiteral("sparkle:shortVersionString")), QStringLiteral("1.1.0"));
    QCOMPARE(newer.elements.value(QStringLiteral("sparkle:minimumSystemVersion")), QStringLiteral("12.0"));
    // Without a file the item leads to a page, announces nothing to download and carries no signature.
    QCOMPARE(newer.enclosure.value(QStringLiteral("length")), QStringLiteral("0"));
    QVERIFY(!newer.enclosure.contains(QStringLiteral("sparkle:edSignature")));
    // A release without a file links to a page that names its short version.
    const Response page = get(QUrl(newer.enclosure.value(QStringLiteral("url"))));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("1.1.0"));
}

void TestDevstack::controlClockShiftsTokenTimes() {
    const Json standard = control("GET", QStringLiteral("/clock")).json();
    // At the seed the offset is 0 and now matches real time within 5 s.
    QCOMPARE(standard.value("offsetSeconds", qint64(-1)), qint64(0));
    const qint64 real = QDateTime::currentSecsSinceEpoch();
    QVERIFY(qAbs(standard.value("now", qint64(0)) - real) <= 5);

    // 86400 s is one day forward.
    const Json shifted = control("PUT", QStringLiteral("/clock"), {{"offsetSeconds", 86400}}).json();
    QCOMPARE(shifted.value("offsetSeconds", qint64(0)), qint64(86400));
    QVERIFY(qAbs(shifted.value("now", qint64(0)) - real - 86400) <= 5);
    // Tokens are issued by that clock.
    const Json access = payloadOf(text(identityTokensFor(kMira), "access_token"));
    // iat follows the shifted clock, within the same 5 s.
    QVERIFY(qAbs(access.value("iat", qint64(0)) - real - 86400) <= 5);

    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    // The reset clears the offset.
    QCOMPARE(control("GET", QStringLiteral("/clock")).json().value("offsetSeconds", qint64(-1)), qint64(0));
}

// A front before the backend (a TLS front reached through a company proxy) gets the links: the
// pictures, the update downloads and the feed's own link name it; a reset or DELETE gives them back.
void TestDevstack::controlLinkBaseMovesTheLinks() {
    // The stored base drops the trailing slash given in the request below.
    const QString front = QStringLiteral("https://front.test:8443");
    const Response set = control("PUT", QStringLiteral("/link-base"), {{"url", "https://front.test:8443/"}});
    QCOMPARE(set.status, 200);
    QCOMPARE(text(set.json(), "url"), front);

    // A fresh login after the change; the picture links are built with the new base.
    const QString key =
        text(login(identityTokensFor(kMira), QStringLiteral("LINKBASE001"), QStringLiteral("Mac")), "access");
    const Json user = rpc(QStringLiteral("employee.me"), Json::object(), key).json();
    QVERIFY(text(user, "linkProfilePicture").startsWith(front + QStringLiteral("/pictures/")));
    QVERIFY(text(user, "linkProfilePictureMini").startsWith(front + QStringLiteral("/pictures/")));
    const QList<corvane::UpdateRelease> releases =
        corvane::parseAppcast(get(backend(QStringLiteral("/updates/appcast.xml"))).body);
    QVERIFY(!releases.isEmpty());
    // Every download address in the feed moves too.
    for (const corvane::UpdateRelease &release : releases)
        QVERIFY2(release.downloadUrl.toString().startsWith(front + QStringLiteral("/updates/")),
                 qPrintable(release.downloadUrl.toString()));

    // DELETE answers with the backend's own base, which backend(QString()) gives without a
    // trailing slash.
    QCOMPARE(text(control("DELETE", QStringLiteral("/link-base")).json(), "url"),
             backend(QString()).toString());
    const Json own = rpc(QStringLiteral("employee.me"), Json::object(), key).json();
    QVERIFY(text(own, "linkProfilePicture").startsWith(backend(QStringLiteral("/pictures/")).toString()));
    // The restored links are served by the backend itself.
    QCOMPARE(get(QUrl(text(own, "linkProfilePicture"))).status, 200);

    // Set again only to show that a reset clears it as well.
    control("PUT", QStringLiteral("/link-base"), {{"url", "https://front.test:8443"}});
    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    QCOMPARE(text(control("GET", QStringLiteral("/link-base")).json(), "url"), backend(QString()).toString());
}

void TestDevstack::controlRejectsBadInput_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // 299 is not accepted as a failure status.
    QTest::newRow("unknown status") << QByteArray("POST") << "/failures"
                                    << QByteArray(R"({"path":"/x","status":299})") << 400;
    // A failure with only a path changes nothing and is refused.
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
    // A cut with a status of its own needs a body to cut.
    QTest::newRow("cut without a body")
        << QByteArray("POST") << "/failures" << QByteArray(R"({"path":"/x","status":200,"cut":true})") << 400;
    // Without a status the real answer is cut, so a body of its own is refused.
    QTest::newRow("cut of the real answer with a body")
        << QByteArray("POST") << "/failures" << QByteArray(R"({"path":"/x","cut":true,"body":"abc"})") << 400;
    QTest::newRow("updates by PUT") << QByteArray("PUT") << "/updates" << QByteArray(R"({"items":[]})")
                                    << 405;
    QTest::newRow("outage without length") << QByteArray("POST") << "/outage" << QByteArray("{}") << 400;
    QTest::newRow("clock offset not a number")
        << QByteArray("PUT") << "/clock" << QByteArray(R"({"offsetSeconds":"soon"})") << 400;
    // 400000000 s is about 12.7 years, over the ten-year limit of about 315360000 s.
    QTest::newRow("clock offset beyond ten years")
        << QByteArray("PUT") << "/clock" << QByteArray(R"({"offsetSeconds":400000000})") << 400;
    QTest::newRow("clock without offset") << QByteArray("PUT") << "/clock" << QByteArray("{}") << 400;
    QTest::newRow("revoke by GET") << QByteArray("GET") << "/refresh-tokens/revoke" << QByteArray() << 405;
    QTest::newRow("unknown redirect fault")
        << QByteArray("POST") << "/google/redirect-fault" << QByteArray(R"({"fault":"nonce"})") << 400;
    QTest::newRow("link base with a path")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":"https://front.test:8443/api"})") << 400;
    QTest::newRow("link base not http")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":"ftp://front.test"})") << 400;
    QTest::newRow("link base without a host")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":"https:///"})") << 400;
    QTest::newRow("link base not a text")
        << QByteArray("PUT") << "/link-base" << QByteArray(R"({"url":7})") << 400;
    // Unknown control paths are 404 and still carry an error field.
    QTest::newRow("unknown path") << QByteArray("GET") << "/nothing" << QByteArray() << 404;
}

void TestDevstack::controlRejectsBadInput() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Every row, 404 and 405 included, must answer with a JSON error.
    const Response response =
        send(verb, backend(QStringLiteral("/_control") + path), body, {{"Content-Type", "application/json"}});
    QCOMPARE(response.status, status);
    QVERIFY(!text(response.json(), "error").isEmpty());
}

void TestDevstack::updatesServeSignedDownloads_data() {
    QTest::addColumn<QString>("signingKey"); // a key of tests/update_keys, or none
    QTest::addColumn<QString>("os");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<int>("lengthDelta"); // announced length minus the file's size; 0: not given
    QTest::addColumn<int>("changedBytes");
    QTest::addColumn<bool>("verifiesWithTestKey");
    QTest::newRow("good") << "test" << QString() << false << 0 << 0 << true;
    QTest::newRow("good for linux") << "test"
                                    << "linux" << false << 0 << 0 << true;
    // Tampering flips one byte after signing, so the served file differs in one byte and fails
    // verification.
    QTest::newRow("tampered after signing") << "test"
                                            << "macos" << true << 0 << 1 << false;
    // Announcing one byte less changes neither what is served nor what is signed: the download
    // still verifies.
    QTest::newRow("announced one byte short") << "test"
                                              << "linux" << false << -1 << 0 << true;
    // 4096 more bytes announced, same result.
    QTest::newRow("announced longer") << "test" << QString() << false << 4096 << 0 << true;
    // Signed with the other key: valid for that key, refused with the test key.
    QTest::newRow("signed by a key never built in") << "other"
                                                    << "linux" << false << 0 << 0 << false;
    // Unsigned: no signature attribute, so no verification runs.
    QTest::newRow("unsigned") << QString() << "linux" << false << 0 << 0 << false;
}

void TestDevstack::updatesServeSignedDownloads() {
    QFETCH(QString, signingKey);
    QFETCH(QString, os);
    QFETCH(bool, tamper);
    QFETCH(int, lengthDelta);
    QFETCH(int, changedBytes);
    QFETCH(bool, verifiesWithTestKey);

    // The item names the payload file; the fields below are added only when the row asks for them.
    Json item = {
        {"version", "7"}, {"shortVersionString", "2.0.0"}, {"file", fixture(kPayloadName).toStdString()}};
    if (!signingKey.isEmpty())
        item["signingKey"] = privateKey(signingKey).toStdString();
    if (!os.isEmpty())
        item["os"] = os.toStdString();
    if (tamper)
        item["tamper"] = true;
    // length is given only when it should differ, for example -1 announces 307199 for the
    // 307200-byte file.
    if (lengthDelta != 0)
        item["length"] = m_payload.size() + lengthDelta;
    // A first item without a file: the download is the second one's.
    const Response set = control("POST", QStringLiteral("/updates"), {{"items", {{{"version", "1"}}, item}}});
    QCOMPARE(set.status, 200);

    const auto items = readFeed(feed());
    QVERIFY(items && items->size() == 2);
    const QHash<QString, QString> &enclosure = items->at(1).enclosure;
    QCOMPARE(enclosure.value(QStringLiteral("sparkle:version")), QStringLiteral("7"));
    QCOMPARE(enclosure.value(QStringLiteral("sparkle:shortVersionString")), QStringLiteral("2.0.0"));
    QCOMPARE(enclosure.value(QStringLiteral("type")), QStringLiteral("application/octet-stream"));
    // Without an os the attribute is absent, and value() gives the empty string the row holds.
    QCOMPARE(enclosure.value(QStringLiteral("sparkle:os")), os);
    QCOMPARE(enclosure.contains(QStringLiteral("sparkle:os")), !os.isEmpty());
    // With no length given the server announces the file's real size, 307200.
    QCOMPARE(enclosure.value(QStringLiteral("length")), QString::number(m_payload.size() + lengthDelta));
    // The file name's space is escaped: the address is valid as it stands.
    const QUrl url(enclosure.value(QStringLiteral("url")), QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(enclosure.value(QStringLiteral("url"))));
    // Index 1 is the second item; the name is the file's own, space included.
    QCOMPARE(url.path(), QStringLiteral("/updates/downloads/1/") + kPayloadName);
    QCOMPARE(QString::fromStdString(set.json().at("items").at(1).value("url", "")),
             enclosure.value(QStringLiteral("url")));

    const Response download = get(url);
    QCOMPARE(download.status, 200);
    QCOMPARE(download.headers.value("content-type"), QByteArray("application/octet-stream"));
    // Content-Length is the file's real size whatever length was announced.
    QCOMPARE(download.headers.value("content-length"), QByteArray::number(m_payload.size()));
    QCOMPARE(countDifferentBytes(download.body, m_payload), changedBytes);

    const QString signature = enclosure.value(QStringLiteral("sparkle:edSignature"));
    QCOMPARE(enclosure.contains(QStringLiteral("sparkle:edSignature")), !signingKey.isEmpty());
    if (signingKey.isEmpty())
        return;
    // An Ed25519 signature is 64 bytes.
    QCOMPARE(QByteArray::fromBase64(signature.toLatin1()).size(), 64);
    // Signed over the file as it was read, with the key asked for...
    QCOMPARE(verify(m_payload, signature.toLatin1(), publicKey(signingKey)), 0);
    // ... so only a good item's download passes the check a test client makes.
    QCOMPARE(verify(download.body, signature.toLatin1(), publicKey(QStringLiteral("test"))),
             verifiesWithTestKey ? 0 : 1);
}

void TestDevstack::updatesWriteEveryField() {
    const std::string file = fixture(kPayloadName).toStdString();
    // Three items: the first sets every optional field and is signed with the key named next, the
    // second sets none, the third reuses the file with tampering on.
    const Json items = {{{"version", "7"},
                         {"shortVersionString", "2.0.0"},
                         {"title", "Corvane 2.0.0 <beta>"},
                         {"os", "macos"},
                         {"pubDate", "2025-02-03T04:05:06Z"},
                         {"minimumSystemVersion", "13.0"},
                         {"criticalUpdate", true},
                         {"phasedRolloutInterval", 86400},
                         {"file", file},
                         {"signingKey", privateKey(QStringLiteral("next")).toStdString()},
                         {"url", "https://downloads.corvane.example.com/Corvane-2.0.0.tar.gz"}},
                        {{"version", "8"}},
                        // The same file again, tampered: the first item's bytes must stay as they were.
                        {{"version", "9"}, {"file", file}, {"tamper", true}, {"criticalUpdate", false}}};
    const Response set = control("POST", QStringLiteral("/updates"), {{"items", items}});
    QCOMPARE(set.status, 200);
    const QByteArray xml = feed();
    // The root element must bind the sparkle prefix to its namespace.
    static const QRegularExpression rss(
        QStringLiteral("<rss [^>]*xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\""));
    QVERIFY2(rss.match(QString::fromUtf8(xml)).hasMatch(), xml.constData());
    const auto feedItems = readFeed(xml);
    QVERIFY2(feedItems && feedItems->size() == 3, xml.constData());

    const FeedItem &full = feedItems->at(0);
    // The angle brackets survive escaping; the reader returns the title as given.
    QCOMPARE(full.elements.value(QStringLiteral("title")), QStringLiteral("Corvane 2.0.0 <beta>"));
    // The given timestamp is written in the day-name form feeds carry, in UTC.
    QCOMPARE(full.elements.value(QStringLiteral("pubDate")),
             QStringLiteral("Mon, 03 Feb 2025 04:05:06 +0000"));
    QCOMPARE(full.elements.value(QStringLiteral("sparkle:minimumSystemVersion")), QStringLiteral("13.0"));
    // A true criticalUpdate becomes an element whose presence alone counts.
    QVERIFY(full.elements.contains(QStringLiteral("sparkle:criticalUpdate")));
    QCOMPARE(full.elements.value(QStringLiteral("sparkle:phasedRolloutInterval")), QStringLiteral("86400"));
    QCOMPARE(full.enclosure.value(QStringLiteral("url")),
             QStringLiteral("https://downloads.corvane.example.com/Corvane-2.0.0.tar.gz"));
    QCOMPARE(full.enclosure.value(QStringLiteral("sparkle:os")), QStringLiteral("macos"));
    // With an address elsewhere the item still announces the served file's size.
    QCOMPARE(full.enclosure.value(QStringLiteral("length")), QString::number(m_payload.size()));
    // The announced address is elsewhere; the file is still served here, as the answer says.
    const Json answered = set.json().at("items");
    // The answer's download field gives where the file is served, under index 0.
    const QUrl served(QString::fromStdString(answered.at(0).value("download", "")));
    QCOMPARE(served.path(), QStringLiteral("/updates/downloads/0/") + kPayloadName);
    QCOMPARE(get(served).body, m_payload);
    // Signed with the next key, so the test key refuses it: exit code 1.
    QCOMPARE(verify(m_payload, full.enclosure.value(QStringLiteral("sparkle:edSignature")).toLatin1(),
                    publicKey(QStringLiteral("test"))),
             1);

    const FeedItem &bare = feedItems->at(1);
    // A bare item gets a title built from its version.
    QCOMPARE(bare.elements.value(QStringLiteral("title")), QStringLiteral("Corvane 8"));
    for (const QString &absent :
         {QStringLiteral("pubDate"), QStringLiteral("sparkle:minimumSystemVersion"),
          QStringLiteral("sparkle:criticalUpdate"), QStringLiteral("sparkle:phasedRolloutInterval")})
        QVERIFY2(!bare.elements.contains(absent), qPrintable(absent));
    for (const QString &absent : {QStringLiteral("sparkle:os"), QStringLiteral("sparkle:edSignature")})
        QVERIFY2(!bare.enclosure.contains(absent), qPrintable(absent));
    // No file: length 0 and a release page under /updates/releases/<version> instead of a
    // download.
    QCOMPARE(bare.enclosure.value(QStringLiteral("length")), QStringLiteral("0"));
    QCOMPARE(QUrl(bare.enclosure.value(QStringLiteral("url"))).path(), QStringLiteral("/updates/releases/8"));
    // The answer's download is null for an item without a file.
    QVERIFY(answered.at(1).at("download").is_null());

    const FeedItem &tampered = feedItems->at(2);
    QVERIFY(!tampered.elements.contains(QStringLiteral("sparkle:criticalUpdate")));
    const Response tamperedDownload = get(QUrl(tampered.enclosure.value(QStringLiteral("url"))));
    // The tampered copy differs by one byte, while item 0 still serves the payload whole.
    QCOMPARE(countDifferentBytes(tamperedDownload.body, m_payload), 1);
    QCOMPARE(get(served).body, m_payload);
    // A download is served under its own item's index and name only.
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/1/") + kPayloadName)).status, 404);
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/0/other.tar.gz"))).status, 404);
    // Index 3 lies past the three items.
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/3/") + kPayloadName)).status, 404);
}

void TestDevstack::updatesDownloadsTakeFailures() {
    // A one-item feed, its payload at index 0.
    QCOMPARE(control("POST", QStringLiteral("/updates"),
                     {{"items", {{{"version", "7"}, {"file", fixture(kPayloadName).toStdString()}}}}})
                 .status,
             200);
    const QString path = QStringLiteral("/updates/downloads/0/") + kPayloadName;
    // A one-time 500 with a plain body on the download path.
    QCOMPARE(control("POST", QStringLiteral("/failures"),
                     {{"path", path.toStdString()}, {"status", 500}, {"body", "broken"}, {"times", 1}})
                 .status,
             200);
    const Response failed = get(backend(path));
    QCOMPARE(failed.status, 500);
    QCOMPARE(failed.body, QByteArray("broken"));

    // Without a status of its own, a cut cuts the real download halfway.
    QCOMPARE(control("POST", QStringLiteral("/failures"),
                     {{"path", path.toStdString()}, {"cut", true}, {"times", 1}})
                 .status,
             200);
    // Read by hand so that a resent request cannot hide the cut.
    const Response cut = getOnce(path);
    QCOMPARE(cut.status, 200);
    // The head still announces the full 307200 bytes.
    QCOMPARE(cut.headers.value("content-length"), QByteArray::number(m_payload.size()));
    QCOMPARE(cut.headers.value("content-type"), QByteArray("application/octet-stream"));
    // Halfway is 153600 bytes, the payload's first half.
    QCOMPARE(cut.body, m_payload.left(m_payload.size() / 2));

    // The one-time cut is used up, so the next download is whole.
    const Response whole = get(backend(path));
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.body, m_payload);
}

void TestDevstack::updatesRefuseBadCalls_data() {
    // $FILE, $DIR, $BIG, $ED448 and $TEST stand for fixtures and keys.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // a part of the error the caller must see
    QTest::newRow("not JSON") << QByteArray("{\"items\": [") << "JSON";
    QTest::newRow("no items") << QByteArray("{}") << "\"items\" is missing";
    QTest::newRow("items not a list") << QByteArray("{\"items\": {}}") << "must be a list";
    QTest::newRow("item without version")
        << QByteArray("{\"items\": [{\"file\": \"$FILE\"}]}") << "\"version\"";
    QTest::newRow("unknown platform")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"os\": \"windows\"}]}") << "\"os\"";
    // $DIR/none.bin does not exist.
    QTest::newRow("missing file") << QByteArray(
                                         "{\"items\": [{\"version\": \"7\", \"file\": \"$DIR/none.bin\"}]}")
                                  << "no file at";
    QTest::newRow("relative file") << QByteArray(
                                          "{\"items\": [{\"version\": \"7\", \"file\": \"payload.bin\"}]}")
                                   << "absolute path";
    QTest::newRow("a folder") << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$DIR\"}]}")
                              << "not a regular file";
    // $BIG is the sparse 601 MiB file.
    QTest::newRow("file over 600 MB")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$BIG\"}]}") << "600 MB";
    QTest::newRow("unreadable key")
        << QByteArray(
               "{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signingKey\": \"$DIR/none.pem\"}]}")
        << "cannot read the signing key";
    // The payload is no PEM key.
    QTest::newRow("key file not a key")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signingKey\": \"$FILE\"}]}")
        << "not a PEM private key";
    // An Ed448 key is a valid key, but of the wrong kind.
    QTest::newRow("key not Ed25519")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signingKey\": \"$ED448\"}]}")
        << "not an Ed25519 key";
    QTest::newRow("signing key without file")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"signingKey\": \"$TEST\"}]}") << "need a \"file\"";
    QTest::newRow("tamper without file")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"tamper\": true}]}") << "need a \"file\"";
    QTest::newRow("negative length") << QByteArray("{\"items\": [{\"version\": \"7\", \"length\": -1}]}")
                                     << "\"length\"";
    QTest::newRow("length as text") << QByteArray("{\"items\": [{\"version\": \"7\", \"length\": \"12\"}]}")
                                    << "\"length\"";
    QTest::newRow("critical not a boolean")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"criticalUpdate\": \"yes\"}]}")
        << "\"criticalUpdate\"";
    QTest::newRow("negative rollout interval")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"phasedRolloutInterval\": -5}]}")
        << "\"phasedRolloutInterval\"";
    QTest::newRow("bad publication date")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"pubDate\": \"yesterday\"}]}") << "\"pubDate\"";
    QTest::newRow("relative address")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"url\": \"downloads/x\"}]}") << "\"url\"";
    // signinKey is misspelt; unknown fields are refused by name.
    QTest::newRow("misspelt field")
        << QByteArray("{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\", \"signinKey\": \"$TEST\"}]}")
        << "unknown field \"signinKey\"";
    // The error names the failing item's index, here the second.
    QTest::newRow("second item bad")
        << QByteArray(
               "{\"items\": [{\"version\": \"7\", \"file\": \"$FILE\"}, {\"version\": \"8\", \"file\": "
               "\"$DIR/none.bin\"}]}")
        << "items[1]";
}

void TestDevstack::updatesRefuseBadCalls() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Placeholders become the paths of the fixtures and keys written in initTestCase.
    body.replace("$FILE", fixture(kPayloadName).toUtf8())
        .replace("$DIR", m_files.path().toUtf8())
        .replace("$BIG", fixture(QStringLiteral("big.bin")).toUtf8())
        .replace("$ED448", fixture(QStringLiteral("ed448.pem")).toUtf8())
        .replace("$TEST", privateKey(QStringLiteral("test")).toUtf8());
    // A set feed, so that "as it was" is not simply the seed's.
    const Json good = {{"items",
                        {{{"version", "5"},
                          {"file", fixture(kPayloadName).toStdString()},
                          {"signingKey", privateKey(QStringLiteral("test")).toStdString()}}}}};
    // Must succeed, or the comparison after the refusal has no baseline.
    QCOMPARE(control("POST", QStringLiteral("/updates"), good).status, 200);
    const QByteArray before = feed();

    const Response refused = send("POST", backend(QStringLiteral("/_control/updates")), body,
                                  {{"Content-Type", "application/json"}});
    // Each bad call is 400 with the row's text inside the error.
    QCOMPARE(refused.status, 400);
    const QString error = text(refused.json(), "error");
    QVERIFY2(error.contains(message), qPrintable(error));
    // The refused call changes nothing: the feed's bytes and the download at index 0 are as
    // before.
    QCOMPARE(feed(), before);
    QCOMPARE(get(backend(QStringLiteral("/updates/downloads/0/") + kPayloadName)).body, m_payload);
}

void TestDevstack::updatesDeleteRestoresTheSeedFeed() {
    // The seed feed: every item version 1, no file (length 0), unsigned, one for each of the two
    // platforms.
    const QByteArray seedFeed = feed();
    const auto seeded = readFeed(seedFeed);
    QVERIFY(seeded);
    QSet<QString> platforms;
    for (const FeedItem &item : *seeded) {
        QCOMPARE(item.enclosure.value(QStringLiteral("sparkle:version")), QStringLiteral("1"));
        QCOMPARE(item.enclosure.value(QStringLiteral("length")), QStringLiteral("0"));
        QVERIFY(!item.enclosure.contains(QStringLiteral("sparkle:edSignature")));
        platforms.insert(item.enclosure.value(QStringLiteral("sparkle:os")));
    }
    QCOMPARE(platforms, (QSet<QString>{QStringLiteral("macos"), QStringLiteral("linux")}));

    const Json items = {{"items", {{{"version", "7"}, {"file", fixture(kPayloadName).toStdString()}}}}};
    QCOMPARE(control("POST", QStringLiteral("/updates"), items).status, 200);
    // The posted feed replaces the seed and serves its file.
    QVERIFY(feed() != seedFeed);
    const QUrl download = backend(QStringLiteral("/updates/downloads/0/") + kPayloadName);
    QCOMPARE(get(download).status, 200);

    const Response restored = control("DELETE", QStringLiteral("/updates"));
    QCOMPARE(restored.status, 200);
    // DELETE answers with the restored items, as many as the seed has.
    QCOMPARE(qsizetype(restored.json().at("items").size()), seeded->size());
    QCOMPARE(feed(), seedFeed);
    // The posted item's download is gone with its feed.
    QCOMPARE(get(download).status, 404);

    // A reset goes back to the seed's feed too.
    QCOMPARE(control("POST", QStringLiteral("/updates"), items).status, 200);
    // A reset restores the seed feed as DELETE does.
    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
    QCOMPARE(feed(), seedFeed);
}

void TestDevstack::badSeedStopsStartUp() {
    QTemporaryFile seed;
    QVERIFY(seed.open());
    // An employee with only an id is an invalid seed entry.
    seed.write(R"({"accounts": [], "employees": [{"id": 1}], "devices": []})");
    seed.close();
    QProcess process;
    process.start(QStringLiteral(CORVANE_DEVSTACK),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), seed.fileName()});
    QVERIFY(process.waitForFinished(10000));
    // Exit code 2 for this bad seed, with the file name and the entry's path employees[0] on
    // standard error.
    QCOMPARE(process.exitCode(), 2);
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.contains(seed.fileName().toUtf8()) && error.contains("employees[0]"), error.constData());
}

// Builds a main on a QCoreApplication without a GUI, enough for the event loops the network calls
// and signal spies need.
QTEST_GUILESS_MAIN(TestDevstack)
#include "tst_devstack.moc"
