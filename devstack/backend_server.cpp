/*
 * Acts as the backend HTTP server for the desktop client: an RPC endpoint set for sign-in, tokens,
 * the user and their devices, an RSS update feed with its release pages and downloads, picture
 * files, and a websocket that streams device status. Sign-in checks identity-server tokens, finds
 * or adds the device by serial number, ends earlier sessions on that device and issues backend
 * tokens signed by the identity signer, each carrying the device session id as "dsid". Later calls
 * and websocket upgrades are authenticated by reading that id back and looking it up in the shared
 * DevstackState sessions. Ending a session marks it inactive and pushes a session-not-found
 * message to its streams. Streams are kept in m_streams from the websocket accept until the socket
 * disconnects.
 */
#include "backend_server.h"

#include "backend_protocol.h"
#include "identity_server.h"
#include "pictures.h"

#include <QLocale>
#include <QUrlQuery>
#include <QXmlStreamWriter>

namespace devstack {

namespace {

// Backend session tokens are tokens of the identity server's realm with this audience, so the
// identity server's refresh grant accepts the session's refresh token, as the client relies on.
constexpr auto kAudience = "corvane-backend";
// Every status push, whether a connection status or a session-not-found error, is sent under this
// endpoint name.
constexpr auto kStatusEndpoint = "devices.deviceStatus";

Reply unauthorized() {
    return Reply::text(QStringLiteral("Unauthorized"), 401);
}

Reply serverError(const QString &message, wire::ServerExceptionType type) {
    return Reply::json(wire::serverException(message, type), 500);
}

Reply authError(const QString &message) {
    return Reply::json(wire::authException(message), 401);
}

QString visibleAddress(const QHostAddress &peer) {
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

} // namespace

BackendServer::BackendServer(DevstackState *state, const IdentityServer *identity, QObject *parent)
    : StandInServer(QStringLiteral("backend"), state, parent), m_identity(identity) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &BackendServer::acceptWebSockets);
}

// Disconnecting from this object before aborting keeps the sockets' disconnected signals from
// calling removeStream while the server is being destroyed.
BackendServer::~BackendServer() {
    for (const Stream &stream : std::as_const(m_streams)) {
        if (stream.socket) {
            stream.socket->disconnect(this);
            stream.socket->abort();
        }
    }
}

// Unlike the destructor, the signal connections stay in place, so each abort leads to removeStream
// and the stream list empties itself.
void BackendServer::aboutToGoOffline() {
    for (const Stream &stream : std::as_const(m_streams)) {
        if (stream.socket)
            stream.socket->abort();
    }
}

// Returning a Reply refuses the upgrade with it, and nullopt lets it go ahead; paths other than
// /websocket are not judged here and acceptWebSockets closes them.
std::optional<Reply> BackendServer::refuseUpgrade(const QHttpServerRequest &request) {
    if (request.url().path() != QLatin1String("/websocket"))
        return std::nullopt;
    const QString key = QUrlQuery(request.url()).queryItemValue(QStringLiteral("auth"), QUrl::FullyDecoded);
    // Expired keys pass sessionClaims here only so that the expiry check below can refuse them
    // with its own log line.
    const auto claims = sessionClaims(key, Expiry::Accept);
    if (!claims) {
        logLine(QStringLiteral("GET"), request.url().path(),
                QStringLiteral("upgrade refused: not authorised"));
        return unauthorized();
    }
    if (TokenSigner::isExpired(*claims, m_state->now())) {
        logLine(QStringLiteral("GET"), request.url().path(),
                QStringLiteral("upgrade refused: the key has expired"));
        return unauthorized();
    }
    return std::nullopt;
}

bool BackendServer::isControlPath(const QString &path) const {
    return path.startsWith(QLatin1String("/_control/"));
}

// Order matters: control paths are checked first, and the RPC rule catches any single-segment path
// with a dot, so the more specific paths are matched before it.
Reply BackendServer::route(const QHttpServerRequest &request) {
    const QString path = request.url().path();
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    if (isControlPath(path))
        return control(request);
    if (path == m_state->client.updateFeedPath && get)
        return appcast();
    if (path.startsWith(QLatin1String("/updates/releases/")) && get)
        return releasePage(path.mid(18));
    if (path.startsWith(QLatin1String("/updates/downloads/")) && get)
        return download(path.mid(19));
    if (path.startsWith(QLatin1String("/pictures/")) && get)
        return pictureReply(path.mid(10));
    if (path == QLatin1String("/websocket"))
        return Reply::text(QStringLiteral("Upgrade Required"), 426);
    // Exactly one slash and a dot, e.g. "/employee.me" calls rpc with "employee.me"; "/a/b.c"
    // falls through to 404.
    if (path.count(QLatin1Char('/')) == 1 && path.contains(QLatin1Char('.')))
        return rpc(path.mid(1), request);
    return Reply::text(QStringLiteral("Not found"), 404);
}

// ---- RPC ----

Reply BackendServer::rpc(const QString &endpoint, const QHttpServerRequest &request) {
    using Handler = Reply (BackendServer::*)(const Json &);
    using ConstHandler = Reply (BackendServer::*)(const Json &) const;
    // Handlers that change state and const ones have different member-pointer types, so the
    // variant holds either; monostate is only the starting value, since every unmatched name
    // returns early.
    std::variant<std::monostate, Handler, ConstHandler> handler;
    if (endpoint == QLatin1String("authorization.login"))
        handler = &BackendServer::login;
    else if (endpoint == QLatin1String("authorization.logout"))
        handler = &BackendServer::logout;
    else if (endpoint == QLatin1String("authorization.refreshToken"))
        handler = &BackendServer::refreshToken;
    else if (endpoint == QLatin1String("employee.me"))
        handler = &BackendServer::me;
    else if (endpoint == QLatin1String("devices.myDevices"))
        handler = &BackendServer::myDevices;
    else
        return Reply::text(QStringLiteral("Not found"), 404);

    // The endpoint is resolved before the method is checked, so an unknown endpoint gets 404 even
    // for GET, and a known one gets 405 for anything but POST.
    if (request.method() != QHttpServerRequest::Method::Post)
        return Reply::text(QStringLiteral("Method not allowed"), 405);
    const auto body = parseJson(request.body());
    if (!body || !body->is_object())
        return Reply::text(QStringLiteral("Bad request: the body must be a JSON object"), 400);
    // The body must carry "method":"call"; any other value, or none, is named in the 400 message.
    if (stringOr(*body, "method") != QLatin1String("call"))
        return Reply::text(QStringLiteral("Bad request: method \"%1\" not found in endpoint %2")
                               .arg(stringOr(*body, "method"), endpoint),
                           400);
    if (const auto *mutating = std::get_if<Handler>(&handler))
        return (this->**mutating)(*body);
    return (this->*std::get<ConstHandler>(handler))(*body);
}

// The checks run in a fixed order: a missing or invalid key gives 401, a session that is unknown
// or inactive gives a 500 deviceSessionNotFound exception, and a session whose employee is gone
// gives a 500 userNotFound exception.
std::variant<BackendServer::Caller, Reply> BackendServer::authenticate(const Json &body,
                                                                       Expiry expiry) const {
    const QString key = stringOr(body, "auth");
    if (key.isEmpty())
        return unauthorized();
    const auto claims = sessionClaims(key, expiry);
    if (!claims)
        return unauthorized();
    const QString sessionId = stringOr(*claims, "dsid");
    const auto session = m_state->sessions.constFind(sessionId);
    if (session == m_state->sessions.constEnd() || !session->active)
        return serverError(QStringLiteral("Device session not found"), wire::deviceSessionNotFound);
    const Employee *employee = m_state->employeeById(session->employeeId);
    if (!employee)
        return serverError(QStringLiteral("User not found"), wire::userNotFound);
    return Caller{sessionId, employee};
}

std::variant<BackendServer::IdentityCheck, Reply>
BackendServer::checkIdentityTokens(const QString &access, const QString &refresh) const {
    QString problem;
    const auto accessClaims = m_identity->checkToken(access, "Bearer", &problem);
    if (!accessClaims)
        return authError(QStringLiteral("The identity access token is not valid: ") + problem);
    const auto refreshClaims = m_identity->checkToken(refresh, "Refresh", &problem);
    if (!refreshClaims)
        return authError(QStringLiteral("The identity refresh token is not valid: ") + problem);
    if (stringOr(*accessClaims, "sid") != stringOr(*refreshClaims, "sid"))
        return authError(QStringLiteral("The identity tokens belong to different sessions"));
    const QString email = stringOr(*accessClaims, "email");
    const Employee *employee = m_state->employeeByEmail(email);
    if (!employee)
        return serverError(QStringLiteral("No employee is registered with the e-mail ") + email,
                           wire::userNotFound);
    return IdentityCheck{employee, *accessClaims};
}

// A backend key is an identity-realm Bearer token that additionally has this server's audience and
// a non-empty "dsid"; identity access tokens lack these and are refused.
std::optional<Json> BackendServer::sessionClaims(const QString &key, Expiry expiry) const {
    QString problem;
    auto claims = m_identity->checkToken(key, "Bearer", &problem, expiry == Expiry::Accept);
    if (!claims || stringOr(*claims, "aud") != QLatin1String(kAudience) ||
        stringOr(*claims, "dsid").isEmpty())
        return std::nullopt;
    return claims;
}

// Both tokens share the same "iat" and session claims and differ only in type and lifetime; "sub",
// "sid" and "email" come from the identity access token, so the identity server's refresh grant
// can accept the backend refresh token.
Json BackendServer::issueSession(const QString &sessionId, const Json &identityAccess) {
    const qint64 now = m_state->now();
    auto token = [&](const char *type, qint64 lifetime) {
        const QString id = QString::fromLatin1(randomToken(12));
        // Only refresh token ids are recorded in refreshTokenIds; the access token id is not.
        if (qstrcmp(type, "Refresh") == 0)
            m_state->refreshTokenIds.insert(id);
        // The label is "backendBearer" or "backendRefresh", and what remember returns is what goes
        // into the session reply.
        return m_state->remember(QStringLiteral("backend") + QLatin1String(type),
                                 QString::fromLatin1(m_state->identitySigner.sign(
                                     {{"exp", now + lifetime},
                                      {"iat", now},
                                      {"jti", toStd(id)},
                                      {"iss", toStd(m_identity->issuer())},
                                      {"aud", kAudience},
                                      {"sub", identityAccess.value("sub", "")},
                                      {"typ", type},
                                      {"azp", toStd(m_state->client.clientId)},
                                      {"sid", identityAccess.value("sid", "")},
                                      {"dsid", toStd(sessionId)},
                                      {"email", identityAccess.value("email", "")}})));
    };
    return wire::authSession(token("Bearer", m_state->lifetimes.backendAccess),
                             token("Refresh", m_state->lifetimes.backendRefresh));
}

// A sign-in runs in this order: read and check the input, check the identity tokens, find or add
// the device, end the device's active sessions, then create a session and issue its tokens.
Reply BackendServer::login(const Json &body) {
    wire::LoginInput input;
    try {
        input = wire::readLoginInput(body.contains("input") ? body.at("input") : Json());
    } catch (const DataError &error) {
        return Reply::text(QStringLiteral("Bad request: ") + error.message(), 400);
    }
    const auto checked = checkIdentityTokens(input.tokens.access, input.tokens.refresh);
    if (const auto *refusal = std::get_if<Reply>(&checked))
        return *refusal;
    const Employee *employee = std::get<IdentityCheck>(checked).employee;

    // The device is known by its serial number among the employee's devices.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const wire::DeviceInfo &info = input.deviceInfo;
    Device *device = nullptr;
    bool hasDevices = false;
    // The whole list is scanned: hasDevices records whether the employee has any device at all,
    // and if two share the serial number the last one wins.
    for (Device &candidate : m_state->seed.devices) {
        if (candidate.employeeId != employee->id)
            continue;
        hasDevices = true;
        if (candidate.serialNumber == info.serialNumber)
            device = &candidate;
    }
    if (!device) {
        // A new device is the employee's default only when it is their first; name, udid, model
        // and system are left empty here and filled just below, as for a known device.
        m_state->seed.devices.append(Device{
            m_state->nextDeviceId(), employee->id, {}, info.serialNumber, {}, {}, 6, !hasDevices, now, now});
        device = &m_state->seed.devices.last();
    }
    device->name = info.name;
    // An empty udid is stored as no udid rather than an empty string.
    device->udid = info.udid.isEmpty() ? std::nullopt : std::optional<QString>(info.udid);
    device->model = info.model;
    device->system = info.system;
    device->lastUpdated = now;

    // One session per device: a new sign-in ends the one before.
    const qint64 deviceId = device->id;
    // Ids are collected first and ended afterwards, rather than ending them inside the loop over
    // the session map.
    QStringList replaced;
    for (auto it = m_state->sessions.cbegin(); it != m_state->sessions.cend(); ++it) {
        if (it->active && it->deviceId == deviceId)
            replaced.append(it.key());
    }
    for (const QString &sessionId : std::as_const(replaced))
        endSession(sessionId, QStringLiteral("replaced by a new sign-in"));
    const QString sessionId = QString::fromLatin1(randomToken(16));
    // Sessions are only ever marked inactive, never removed, so a key for an ended session still
    // finds its entry and is refused as not found rather than as unauthorised.
    m_state->sessions.insert(sessionId, BackendSession{employee->id, deviceId, true});
    return Reply::json(issueSession(sessionId, std::get<IdentityCheck>(checked).accessClaims));
}

Reply BackendServer::logout(const Json &body) {
    // An expired key is refused, so signing out needs a key that is still valid.
    const auto caller = authenticate(body, Expiry::Refuse);
    if (const auto *refusal = std::get_if<Reply>(&caller))
        return *refusal;
    endSession(std::get<Caller>(caller).sessionId, QStringLiteral("signed out"));
    return Reply::json(Json());
}

Reply BackendServer::refreshToken(const Json &body) {
    // The client refreshes once its key is near or past its end, so an expired key is accepted.
    const auto authenticated = authenticate(body, Expiry::Accept);
    if (const auto *refusal = std::get_if<Reply>(&authenticated))
        return *refusal;
    // The caller is taken from the backend key, and the identity tokens in the input must then
    // belong to the same employee, or a 401 auth exception is returned.
    const Caller &caller = std::get<Caller>(authenticated);
    wire::IdentityTokens input;
    try {
        input = wire::readRefreshTokenInput(body.contains("input") ? body.at("input") : Json());
    } catch (const DataError &error) {
        return Reply::text(QStringLiteral("Bad request: ") + error.message(), 400);
    }
    const auto checked = checkIdentityTokens(input.access, input.refresh);
    if (const auto *refusal = std::get_if<Reply>(&checked))
        return *refusal;
    const IdentityCheck &identity = std::get<IdentityCheck>(checked);
    if (identity.employee->id != caller.employee->id)
        return authError(QStringLiteral("The identity tokens belong to another user"));
    // Issued under the same session id, so streams bound to the session keep their binding.
    return Reply::json(issueSession(caller.sessionId, identity.accessClaims));
}

Reply BackendServer::me(const Json &body) const {
    const auto caller = authenticate(body, Expiry::Refuse);
    if (const auto *refusal = std::get_if<Reply>(&caller))
        return *refusal;
    return Reply::json(wire::user(*std::get<Caller>(caller).employee, linkBase()));
}

Reply BackendServer::myDevices(const Json &body) const {
    const auto caller = authenticate(body, Expiry::Refuse);
    if (const auto *refusal = std::get_if<Reply>(&caller))
        return *refusal;
    const qint64 employeeId = std::get<Caller>(caller).employee->id;
    Json list = Json::array();
    // Devices are listed in seed order and only the caller's own are included; an employee with
    // none gets an empty array.
    for (const Device &device : std::as_const(m_state->seed.devices)) {
        if (device.employeeId == employeeId)
            list.push_back(wire::userDevice(device));
    }
    return Reply::json(list);
}

// An unknown id does nothing, and ending an inactive session again sends the push again to any
// stream still bound to it.
void BackendServer::endSession(const QString &sessionId, const QString &reason) {
    auto session = m_state->sessions.find(sessionId);
    if (session == m_state->sessions.end())
        return;
    session->active = false;
    const QByteArray message =
        dump(Json{{"endpoint", kStatusEndpoint},
                  {"object", wire::serverException(QStringLiteral("Device session not found"),
                                                   wire::deviceSessionNotFound)}});
    for (Stream &stream : m_streams) {
        if (stream.socket && stream.sessionId == sessionId) {
            // Clearing the stream's session id stops later status broadcasts to it while keeping
            // the socket open.
            stream.sessionId.clear();
            stream.socket->sendTextMessage(QString::fromUtf8(message));
            logLine(QStringLiteral("PUSH"), QStringLiteral("/websocket"),
                    QStringLiteral("session ended (") + reason + QLatin1Char(')'));
        }
    }
}

// ---- Update feed ----

QString BackendServer::downloadUrl(const Release &release, qsizetype index) const {
    // Without a file there is no download link, and announcedUrl falls back to the release page.
    if (!release.download)
        return {};
    // The index in the link is the release's position in m_state->releases, which download() uses
    // to find the file, e.g. ".../updates/downloads/2/App%20Setup.zip".
    return linkBase().toString() + QStringLiteral("/updates/downloads/%1/").arg(index) +
           QString::fromLatin1(QUrl::toPercentEncoding(release.download->fileName));
}

// An explicit release URL wins, then the download link, then the release page named by the
// percent-encoded short version string.
QString BackendServer::announcedUrl(const Release &release, qsizetype index) const {
    if (!release.url.isEmpty())
        return release.url;
    if (release.download)
        return downloadUrl(release, index);
    return linkBase().toString() + QStringLiteral("/updates/releases/") +
           QString::fromLatin1(QUrl::toPercentEncoding(release.shortVersionString));
}

// An explicit length wins; otherwise it is the file's byte count, or 0 when there is neither.
qint64 BackendServer::announcedLength(const Release &release) {
    if (release.length)
        return *release.length;
    return release.download ? release.download->bytes.size() : 0;
}

Reply BackendServer::appcast() const {
    const QString ns = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("rss"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    writer.writeNamespace(ns, QStringLiteral("sparkle"));
    writer.writeStartElement(QStringLiteral("channel"));
    writer.writeTextElement(QStringLiteral("title"), QStringLiteral("Corvane"));
    writer.writeTextElement(QStringLiteral("link"), linkBase().toString() + m_state->client.updateFeedPath);
    writer.writeTextElement(QStringLiteral("description"),
                            QStringLiteral("Releases of the Corvane desktop client"));
    writer.writeTextElement(QStringLiteral("language"), QStringLiteral("en"));
    // Item order follows m_state->releases, and the loop index i is what the download links carry.
    for (qsizetype i = 0; i < m_state->releases.size(); ++i) {
        const Release &release = m_state->releases.at(i);
        writer.writeStartElement(QStringLiteral("item"));
        writer.writeTextElement(QStringLiteral("title"), release.title);
        if (release.pubDate.isValid())
            writer.writeTextElement(QStringLiteral("pubDate"),
                                    QLocale::c().toString(release.pubDate.toUTC(),
                                                          QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000")));
        if (!release.minimumSystemVersion.isEmpty())
            writer.writeTextElement(ns, QStringLiteral("minimumSystemVersion"), release.minimumSystemVersion);
        if (release.criticalUpdate)
            writer.writeEmptyElement(ns, QStringLiteral("criticalUpdate"));
        if (release.phasedRolloutInterval)
            writer.writeTextElement(ns, QStringLiteral("phasedRolloutInterval"),
                                    QString::number(*release.phasedRolloutInterval));
        // The enclosure is an empty element whose attributes follow; they must be written before
        // the next element is started.
        writer.writeEmptyElement(QStringLiteral("enclosure"));
        writer.writeAttribute(QStringLiteral("url"), announcedUrl(release, i));
        writer.writeAttribute(ns, QStringLiteral("version"), release.version);
        writer.writeAttribute(ns, QStringLiteral("shortVersionString"), release.shortVersionString);
        writer.writeAttribute(QStringLiteral("length"), QString::number(announcedLength(release)));
        writer.writeAttribute(QStringLiteral("type"), QStringLiteral("application/octet-stream"));
        // Items without a file carry no signature: a client refuses them as unverifiable.
        if (release.download && !release.download->signature.isEmpty())
            writer.writeAttribute(ns, QStringLiteral("edSignature"),
                                  QString::fromLatin1(release.download->signature));
        if (!release.os.isEmpty())
            writer.writeAttribute(ns, QStringLiteral("os"), release.os);
        // Closes the item; the two closes after the loop end channel and then rss.
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return Reply{200, QByteArrayLiteral("application/rss+xml; charset=utf-8"), xml, {}};
}

// Only a path that names both a valid release index and that release's exact file name is served,
// so a stale file name in an old feed gets 404.
Reply BackendServer::download(const QString &rest) const {
    // "<index>/<file name>", the path already decoded.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    bool isNumber = false;
    const qsizetype index = rest.left(slash).toLongLong(&isNumber);
    // slash > 0 rules out a missing slash, where left(-1) would return the whole string, and an
    // empty index such as "/file".
    if (slash > 0 && isNumber && index >= 0 && index < m_state->releases.size()) {
        const auto &file = m_state->releases.at(index).download;
        if (file && file->fileName == rest.mid(slash + 1))
            return Reply{200, QByteArrayLiteral("application/octet-stream"), file->bytes, {}};
    }
    return Reply::text(QStringLiteral("Not found"), 404);
}

Reply BackendServer::releasePage(const QString &shortVersion) const {
    // The short version is percent-decoded because announcedUrl encoded it; the first release with
    // a matching short version string answers.
    const QString wanted = QUrl::fromPercentEncoding(shortVersion.toUtf8());
    for (const Release &release : m_state->releases) {
        if (release.shortVersionString != wanted)
            continue;
        // The minimum system note is left out when there is no minimum version or the release is
        // for Linux.
        const QString system = release.minimumSystemVersion.isEmpty() || release.os == QLatin1String("linux")
                                   ? QString()
                                   : QStringLiteral("<p>Requires macOS %1 or later.</p>")
                                         .arg(release.minimumSystemVersion.toHtmlEscaped());
        return Reply::html(
            QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<title>%1</title></head><body><h1>%1</h1><p>Version %2 (build %3)</p>%4"
                           "<p>This development server has no installer to download.</p>"
                           "</body></html>\n")
                .arg(release.title.toHtmlEscaped(), release.shortVersionString.toHtmlEscaped(),
                     release.version.toHtmlEscaped(), system));
    }
    return Reply::text(QStringLiteral("Not found"), 404);
}

// ---- Streaming ----

void BackendServer::acceptWebSockets() {
    while (hasPendingWebSocketConnections()) {
        // Ownership passes from the unique_ptr to this object through setParent, and the socket is
        // freed by removeStream once it disconnects.
        QWebSocket *socket = nextPendingWebSocketConnection().release();
        if (!socket)
            return;
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        const QNetworkRequest handshake = socket->request();
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const QByteArray &name : handshake.rawHeaderList())
            headers.append({name, handshake.rawHeader(name)});
        // The handshake is recorded before any check, so refused connections appear in the record
        // too.
        record(QStringLiteral("GET"), url.path(), url.query(QUrl::FullyEncoded), headers, {},
               socket->peerAddress());
        // Connected before the path and key checks, so sockets closed by those checks are also
        // removed and freed.
        connect(socket, &QWebSocket::disconnected, this, [this, socket]() { removeStream(socket); });

        if (url.path() != QLatin1String("/websocket")) {
            logLine(QStringLiteral("GET"), url.path(), QStringLiteral("websocket closed: unknown path"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unknown path"));
            continue;
        }
        // The key was checked at the upgrade, its expiry included; like a real server, the backend
        // does not look at it again, so a stream outlives its key.
        const QString key = QUrlQuery(url).queryItemValue(QStringLiteral("auth"), QUrl::FullyDecoded);
        // Expired keys are accepted here because refuseUpgrade already turned them away at the
        // upgrade.
        const auto claims = sessionClaims(key, Expiry::Accept);
        if (!claims) {
            logLine(QStringLiteral("GET"), url.path(), QStringLiteral("websocket closed: not authorised"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
            continue;
        }
        QString sessionId = stringOr(*claims, "dsid");
        const auto session = m_state->sessions.constFind(sessionId);
        const bool hasSession = session != m_state->sessions.constEnd() && session->active;
        // A stream whose session is unknown or inactive stays open but unbound, and
        // statusMessageFor answers it with session-not-found.
        if (!hasSession)
            sessionId.clear();
        // The stream must be in m_streams before the first status is built, since statusMessageFor
        // looks the socket up there.
        m_streams.append(Stream{socket, sessionId});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &message) { onStreamMessage(socket, message); });
        logLine(QStringLiteral("GET"), url.path(),
                hasSession ? QStringLiteral("101 streaming")
                           : QStringLiteral("101 streaming without a device session"));
        socket->sendTextMessage(QString::fromUtf8(dump(statusMessageFor(socket))));
    }
}

// Only a JSON object with "command":"ping" is answered, and only while m_answerPings is set; all
// other frames are logged and dropped.
void BackendServer::onStreamMessage(QWebSocket *socket, const QString &message) {
    const auto frame = parseJson(message.toUtf8());
    if (!frame || !frame->is_object()) {
        logLine(QStringLiteral("FRAME"), QStringLiteral("/websocket"),
                QStringLiteral("ignored: not a JSON object"));
        return;
    }
    const QString command = stringOr(*frame, "command");
    if (command != QLatin1String("ping")) {
        logLine(QStringLiteral("FRAME"), QStringLiteral("/websocket"), QStringLiteral("ignored"));
        return;
    }
    if (!m_answerPings) {
        logLine(QStringLiteral("FRAME"), QStringLiteral("/websocket"),
                QStringLiteral("ping left unanswered"));
        return;
    }
    socket->sendTextMessage(QStringLiteral("{\"command\":\"pong\",\"args\":{}}"));
}

void BackendServer::removeStream(QWebSocket *socket) {
    // Entries whose socket is already null are dropped at the same time as the one being removed.
    m_streams.removeIf([socket](const Stream &stream) { return !stream.socket || stream.socket == socket; });
    socket->deleteLater();
}

Json BackendServer::statusMessageFor(const QWebSocket *socket) const {
    const auto stream = std::find_if(m_streams.cbegin(), m_streams.cend(),
                                     [socket](const Stream &s) { return s.socket == socket; });
    // A socket not in the list, or one with no bound session, gets the same session-not-found
    // message that endSession pushes.
    if (stream == m_streams.cend() || stream->sessionId.isEmpty())
        return Json{{"endpoint", kStatusEndpoint},
                    {"object", wire::serverException(QStringLiteral("Device session not found"),
                                                     wire::deviceSessionNotFound)}};

    // The IP override, when set, replaces the peer address both in the message and in the location
    // lookup.
    const QString ip = m_ipOverride.value_or(visibleAddress(socket->peerAddress()));
    std::optional<Json> location;
    // Location comes from, in order: the override, the seed entry mapped to this IP, the loopback
    // location for a loopback address, or none.
    if (m_locationOverride) {
        location = *m_locationOverride;
    } else if (const auto id = m_state->seed.ipLocations.constFind(ip);
               id != m_state->seed.ipLocations.constEnd()) {
        location = m_state->seed.locations.value(*id);
    } else if (QHostAddress(ip).isLoopback()) {
        location = m_state->seed.locations.value(m_state->seed.loopbackLocationId);
    }
    return Json{{"endpoint", kStatusEndpoint},
                {"object", wire::envelope(
                               "devices.DeviceConnectionStatus",
                               wire::deviceConnectionStatus(ip, location, QDateTime::currentDateTimeUtc()))}};
}

// Unbound streams are skipped, so sockets whose session has ended receive no further status.
void BackendServer::sendStatusToAll() {
    for (const Stream &stream : std::as_const(m_streams)) {
        if (stream.socket && !stream.sessionId.isEmpty())
            stream.socket->sendTextMessage(QString::fromUtf8(dump(statusMessageFor(stream.socket))));
    }
}

// Unlike sendStatusToAll, this also sends to streams without a session; the count is the number of
// sockets the message was sent to.
int BackendServer::sendToAll(const QByteArray &message) {
    int sent = 0;
    for (const Stream &stream : std::as_const(m_streams)) {
        if (stream.socket) {
            stream.socket->sendTextMessage(QString::fromUtf8(message));
            ++sent;
        }
    }
    return sent;
}

} // namespace devstack
