#include "devstack_test.h"

namespace devstack_test {

// Port 0 lets the program choose its own free ports. With --print-ports it writes one JSON line on
// standard output naming the backend, identity and Google ports, and that line is all that is read
// from it. Standard error is forwarded, so the program's own messages reach the test log. Every
// URL helper depends on the ports stored here, so this must run before any request.
void DevstackTest::startDevstack() {
    m_process.setProgram(QStringLiteral(CORVANE_DEVSTACK));
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--print-ports")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    QVERIFY2(m_process.waitForStarted(10000), qPrintable(m_process.errorString()));
    QElapsedTimer timer;
    timer.start();
    // Waits up to 10 s in 200 ms steps until a whole line can be read; a partial line would not
    // parse as JSON.
    while (!m_process.canReadLine() && timer.elapsed() < 10000)
        m_process.waitForReadyRead(200);
    const QByteArray line = m_process.readLine();
    const Json ports = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    QVERIFY2(ports.is_object(), line.constData());
    m_backendPort = ports.at("backend").get<quint16>();
    m_identityPort = ports.at("identity").get<quint16>();
    m_googlePort = ports.at("google").get<quint16>();
    // A zero port means the printed line lacked a usable number, and every later URL built from it
    // would be wrong.
    QVERIFY(m_backendPort && m_identityPort && m_googlePort);
    // With manual redirects a 302 stays the final answer, so signInWithGoogle can read its
    // Location header instead of the manager following it.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // Fixtures of the update feed: a download of random bytes, the public halves of the test keys and a
    // private key of another kind.
    QVERIFY(m_files.isValid());
    m_payload.resize(300 * 1024);
    // A fixed seed makes the 300 KiB (307200-byte) payload identical on every run, so a failing
    // comparison reproduces.
    QRandomGenerator random(20240301);
    for (char &byte : m_payload)
        byte = char(random.bounded(256));
    QFile payload(fixture(kPayloadName));
    QVERIFY(payload.open(QIODevice::WriteOnly) && payload.write(m_payload) == m_payload.size());
    payload.close();
    const QList<QStringList> commands = {
        {QStringLiteral("pkey"), QStringLiteral("-in"), privateKey(QStringLiteral("test")),
         QStringLiteral("-pubout"), QStringLiteral("-out"), publicKey(QStringLiteral("test"))},
        {QStringLiteral("pkey"), QStringLiteral("-in"), privateKey(QStringLiteral("other")),
         QStringLiteral("-pubout"), QStringLiteral("-out"), publicKey(QStringLiteral("other"))},
        {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ED448"),
         QStringLiteral("-out"), fixture(QStringLiteral("ed448.pem"))}};
    // Each openssl call must finish within 10 s with exit code 0, or the suite stops before any
    // test runs.
    for (const QStringList &arguments : commands) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        QVERIFY2(openssl.waitForFinished(10000) && openssl.exitCode() == 0, qPrintable(arguments.join(u' ')));
    }
    // Sparse: larger than any download may be, without using the disk.
    QFile big(fixture(QStringLiteral("big.bin")));
    // 601 MiB is 630,194,176 bytes.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(601) * 1024 * 1024));
}

void DevstackTest::resetDevstack() {
    // Used before each test; any status other than 200 fails that test before its body runs.
    QCOMPARE(control("POST", QStringLiteral("/reset")).status, 200);
}

void DevstackTest::stopDevstack() {
    // Stops cleanly on SIGTERM.
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // Both a normal exit and exit code 0 are required, so a crash or a forced kill fails the
    // suite.
    QVERIFY(m_process.waitForFinished(10000));
    QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process.exitCode(), 0);
}

// With started given, the request is sent, the unfinished reply is handed to the caller and an
// empty Response comes back; the caller then owns the reply and must abort or delete it. Otherwise
// the call blocks in a local event loop until the reply finishes or 10 s pass.
Response DevstackTest::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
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
    // Timed out: the reply is aborted and scheduled for deletion, and the Response keeps status 0
    // with no body or headers, which tests read as no answer at all.
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        return response;
    }
    // Status is 0 when no HTTP status arrived, for example on a refused connection; error still
    // records the network failure.
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.error = reply->error();
    // Header names are lowered, so lookups such as headers.value("location") work whatever case
    // the server used.
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return response;
}

// Writes data and the base64-decoded signature to fixed files in the fixture directory,
// overwriting those of an earlier call, then lets openssl check the raw data against the PEM
// public key. Returns -1 when the data file cannot be written or openssl does not end normally
// within 30 s, otherwise openssl's exit code.
int DevstackTest::verify(const QByteArray &data, const QByteArray &signatureBase64,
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

Response DevstackTest::upgrade(const QString &query) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_backendPort);
    if (!socket.waitForConnected(5000))
        return {};
    // The whole upgrade request goes out in one write; the Host header repeats the backend port.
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
    // Bytes that arrived together with the close are kept before the socket is dropped.
    answer += socket.readAll();
    socket.abort();
    Response response;
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // Lines are split on '\n' only, so each still ends in '\r'; trimmed() strips it from header
    // names and values.
    const QList<QByteArray> lines = answer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).split(' ');
    // The status is the second space-separated field of the first line, for example 401; it stays
    // 0 when nothing arrived.
    response.status = statusLine.value(1).toInt();
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // After a 101 the bytes past the head belong to the WebSocket stream, so only a refusal gets a
    // body.
    if (headEnd >= 0 && response.status != 101)
        response.body = answer.mid(headEnd + 4);
    return response;
}

// Reads until the server closes the connection or 10 s pass and keeps every byte: Content-Length
// is not consulted, so a cut body is exactly what the server sent.
Response DevstackTest::getOnce(const QString &path) {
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
    // Without a complete head the answer counts as none and the status stays 0.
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

QUrlQuery DevstackTest::authorizationQuery() const {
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

// Returns an empty query when the chooser page is not 200, when no link on it names the account,
// or when that link does not answer 302.
QUrlQuery DevstackTest::signInWithGoogle(const QString &accountSub) {
    QUrl start = google(QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    // Each decoded value is percent-encoded in full before it is added, so the state's '+', '&'
    // and '%' reach the server escaped instead of acting as separators.
    for (const auto &[key, value] : authorizationQuery().queryItems(QUrl::FullyDecoded))
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    start.setQuery(query);
    const Response page = get(start);
    if (page.status != 200)
        return {};
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    for (auto it = link.globalMatch(QString::fromUtf8(page.body)); it.hasNext();) {
        QString href = it.next().captured(1);
        // Links in HTML carry '&' as '&amp;', which must be turned back before the URL is parsed.
        href.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // The first link whose text contains account=<sub> is the one followed.
        if (!href.contains(QStringLiteral("account=") + accountSub))
            continue;
        const Response redirect = get(google(QString()).resolved(QUrl(href, QUrl::StrictMode)));
        if (redirect.status != 302)
            return {};
        const QUrl location(QString::fromUtf8(redirect.headers.value("location")), QUrl::StrictMode);
        // The tokens travel in the fragment, not the query, so the fragment is what the caller
        // gets.
        return QUrlQuery(location.fragment(QUrl::FullyEncoded));
    }
    return {};
}

// Posts a token-exchange grant with the Google access token as subject; the answer is returned
// whatever its status, and callers check it.
Response DevstackTest::exchange(const QString &googleAccessToken) {
    QUrlQuery form;
    const std::pair<const char *, QString> fields[] = {
        {"client_id", QStringLiteral("brasko-group-mobile")},
        {"client_secret", QStringLiteral("corvane-development-secret")},
        {"grant_type", QStringLiteral("urn:ietf:params:oauth:grant-type:token-exchange")},
        {"subject_issuer", QStringLiteral("google")},
        {"subject_token_type", QStringLiteral("urn:ietf:params:oauth:token-type:access_token")},
        {"subject_token", googleAccessToken}};
    // Values are percent-encoded first, so the grant's colons and any token characters pass
    // through form.query unchanged.
    for (const auto &[key, value] : fields)
        form.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return send("POST", identity(kTokenPath), form.query(QUrl::FullyEncoded).toUtf8(),
                {{"content-type", "application/x-www-form-urlencoded"},
                 {"subject_token", googleAccessToken.toUtf8()}});
}

Response DevstackTest::refreshAtIdentity(const QString &refreshToken) {
    // The refresh token is inserted as given, without percent-encoding.
    const QString form =
        QStringLiteral("client_id=brasko-group-mobile&grant_type=refresh_token&refresh_token=") +
        refreshToken + QStringLiteral("&client_secret=corvane-development-secret");
    return send("POST", identity(kTokenPath), form.toUtf8(),
                {{"content-type", "application/x-www-form-urlencoded"}});
}

// A failed sign-in still leads to an exchange, with an empty token; any non-200 answer yields a
// null Json.
Json DevstackTest::identityTokensFor(const QString &accountSub) {
    const QUrlQuery fragment = signInWithGoogle(accountSub);
    const Response tokens =
        exchange(fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded));
    return tokens.status == 200 ? tokens.json() : Json();
}

// Tokens missing from identityTokens are sent as empty strings; only the serial and the name vary,
// the other device fields are fixed. Returns null unless the backend answers 200.
Json DevstackTest::login(const Json &identityTokens, const QString &serial, const QString &name) {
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
Json DevstackTest::loginAs(const QString &accountSub, const QString &serial) {
    return login(identityTokensFor(accountSub), serial);
}

} // namespace devstack_test
