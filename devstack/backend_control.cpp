// The control interface of the backend stand-in: tests steer all three stand-ins through it.
#include "backend_protocol.h"
#include "backend_server.h"
#include "update_items.h"

#include <QTimer>

namespace devstack {

namespace {

// Every refusal of the control interface goes through here as {"error": message}, with status 400
// unless a caller passes another.
Reply controlError(const QString &message, int status = 400) {
    return Reply::json({{"error", toStd(message)}}, status);
}

// The plain success answer {"ok": true} for control calls that have nothing else to report.
Reply ok() {
    return Reply::json({{"ok", true}});
}

// Serializes each release for GET and PUT of /releases. An invalid pubDate and an absent
// phasedRolloutInterval both become JSON null rather than being left out.
Json releasesJson(const QList<Release> &releases) {
    Json list = Json::array();
    for (const Release &release : releases) {
        list.push_back(
            {{"version", toStd(release.version)},
             {"shortVersionString", toStd(release.shortVersionString)},
             {"minimumSystemVersion", toStd(release.minimumSystemVersion)},
             {"title", toStd(release.title)},
             {"pubDate", release.pubDate.isValid() ? timestampJson(release.pubDate) : Json(nullptr)},
             {"url", toStd(release.url)},
             {"os", toStd(release.os)},
             {"criticalUpdate", release.criticalUpdate},
             {"phasedRolloutInterval",
              release.phasedRolloutInterval ? Json(*release.phasedRolloutInterval) : Json(nullptr)}});
    }
    return list;
}

// The five token lifetimes, answered by both GET and PUT of /token-lifetimes, so a PUT shows the
// values now in force.
Json lifetimesJson(const TokenLifetimes &lifetimes) {
    return {{"googleAccess", lifetimes.googleAccess},
            {"identityAccess", lifetimes.identityAccess},
            {"identityRefresh", lifetimes.identityRefresh},
            {"backendAccess", lifetimes.backendAccess},
            {"backendRefresh", lifetimes.backendRefresh}};
}

} // namespace

// Dispatches one control call. It checks the loopback caller first, then strips the prefix and
// parses the body, then matches path and method. A known path with an unhandled method drops out
// of the chain to 405. An unknown path gets 404. A DataError thrown by any handler becomes a 400.
Reply BackendServer::control(const QHttpServerRequest &request) {
    // Refused with 403 before the path or body is looked at.
    if (!request.remoteAddress().isLoopback())
        return controlError(QStringLiteral("The control interface answers loopback callers only"), 403);

    // Drops the first nine characters, the length of "/_control", so "/_control/streaming/drop"
    // becomes "/streaming/drop" for the comparisons below.
    const QString path = request.url().path().mid(int(qstrlen("/_control")));
    const auto method = request.method();
    using M = QHttpServerRequest::Method;

    // Defaults to an empty object, so every handler can call find or contains on it without a null
    // check. Bodies of GET and DELETE are never read.
    Json body = Json::object();
    if (method == M::Post || method == M::Put) {
        // An empty or whitespace-only body keeps the empty object. Anything else must parse as a
        // JSON object: an array or a number is refused with 400.
        if (!request.body().trimmed().isEmpty()) {
            const auto parsed = parseJson(request.body());
            if (!parsed || !parsed->is_object())
                return controlError(QStringLiteral("The body must be a JSON object"));
            body = *parsed;
        }
    }

    // Only DataError is caught, and only for the handlers below. The loopback and body checks
    // above answer on their own.
    try {
        if (path == QLatin1String("/requests")) {
            // GET lists the request log through the filters in controlRequests. DELETE empties the
            // log.
            if (method == M::Get)
                return controlRequests(request);
            if (method == M::Delete) {
                m_state->requestLog.clear();
                return ok();
            }
        } else if (path == QLatin1String("/credentials")) {
            if (method == M::Get) {
                Json list = Json::array();
                // Lists every issued credential as its kind and value, in the order they are
                // stored.
                for (const IssuedCredential &credential : std::as_const(m_state->credentials))
                    list.push_back({{"kind", toStd(credential.kind)}, {"value", toStd(credential.value)}});
                return Reply::json({{"credentials", list}});
            }
        } else if (path == QLatin1String("/failures")) {
            if (method == M::Post)
                return controlFailure(body);
            if (method == M::Delete) {
                m_state->failures.clear();
                return ok();
            }
        } else if (path == QLatin1String("/streaming")) {
            if (method == M::Get) {
                // Counts only entries whose socket is still set. Closed streams stay in m_streams
                // but are not counted.
                const auto open = std::count_if(m_streams.cbegin(), m_streams.cend(),
                                                [](const Stream &s) { return !s.socket.isNull(); });
                return Reply::json({{"connections", open}, {"answerPings", m_answerPings}});
            }
        } else if (path == QLatin1String("/streaming/drop")) {
            if (method == M::Post) {
                int dropped = 0;
                // Closes each live socket with GoingAway. The reply counts only those, not the
                // entries whose socket is already gone.
                for (const Stream &stream : std::as_const(m_streams)) {
                    if (stream.socket) {
                        stream.socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                                             QStringLiteral("Dropped"));
                        ++dropped;
                    }
                }
                return Reply::json({{"dropped", dropped}});
            }
        } else if (path == QLatin1String("/streaming/pings")) {
            if (method == M::Post) {
                // The value must be a real JSON boolean: "true" as text is refused. The flag stays
                // until changed here or by reset(), which sets it back to true.
                const auto answer = body.find("answer");
                if (answer == body.end() || !answer->is_boolean())
                    return controlError(QStringLiteral("\"answer\" must be true or false"));
                m_answerPings = answer->get<bool>();
                return ok();
            }
        } else if (path == QLatin1String("/streaming/device-status")) {
            if (method == M::Post)
                return controlDeviceStatus(body);
            // Clears both overrides, then sends the current status to every stream, so connected
            // clients see the change at once.
            if (method == M::Delete) {
                m_ipOverride.reset();
                m_locationOverride.reset();
                sendStatusToAll();
                return ok();
            }
        } else if (path == QLatin1String("/streaming/push")) {
            if (method == M::Post) {
                const auto message = body.find("message");
                if (message == body.end())
                    return controlError(QStringLiteral("\"message\" is missing"));
                // The message may be any JSON value. It is serialized and sent to every stream,
                // and the reply carries sendToAll's result as "sent".
                return Reply::json({{"sent", sendToAll(dump(*message))}});
            }
        } else if (path == QLatin1String("/token-lifetimes")) {
            // PUT merges the body into the current lifetimes, with the current values as fallback.
            // GET and PUT then both answer the result, while DELETE falls through to 405.
            if (method == M::Put)
                m_state->lifetimes = parseLifetimes(body, m_state->lifetimes);
            if (method == M::Get || method == M::Put)
                return Reply::json(lifetimesJson(m_state->lifetimes));
        } else if (path == QLatin1String("/refresh-tokens/revoke")) {
            if (method == M::Post) {
                // The number revoked is logged and also returned, so a test can check that tokens
                // were actually affected.
                const qsizetype revoked = m_state->revokeRefreshTokens();
                logLine(QStringLiteral("POST"), request.url().path(),
                        QStringLiteral("%1 refresh tokens revoked").arg(revoked));
                return Reply::json({{"revoked", revoked}});
            }
        } else if (path == QLatin1String("/clock")) {
            // GET and PUT share one handler, and the flag tells it whether to change the offset.
            if (method == M::Get || method == M::Put)
                return controlClock(body, method == M::Put);
        } else if (path == QLatin1String("/link-base")) {
            if (method == M::Get || method == M::Put)
                return controlLinkBase(body, method == M::Put);
            // After clearing, the reply goes through the read-only path, so it shows the fallback
            // address that linkBase() now gives.
            if (method == M::Delete) {
                m_state->backendLinkBase.clear();
                return controlLinkBase(body, false);
            }
        } else if (path == QLatin1String("/releases")) {
            if (method == M::Put) {
                // PUT replaces the whole list with the parsed "releases". A parse failure throws
                // DataError, which becomes a 400 before anything is assigned.
                if (!body.contains("releases"))
                    return controlError(QStringLiteral("\"releases\" is missing"));
                m_state->releases = parseReleases(body.at("releases"));
            }
            if (method == M::Get || method == M::Put)
                return Reply::json({{"releases", releasesJson(m_state->releases)}});
        } else if (path == QLatin1String("/updates")) {
            if (method == M::Post)
                return controlUpdates(body);
            // DELETE restores the releases of the initial seed. GET and DELETE then both answer
            // the feed summary, while POST answers from controlUpdates.
            if (method == M::Delete)
                m_state->releases = m_state->initialSeed.releases;
            if (method == M::Get || method == M::Delete)
                return Reply::json({{"items", feedSummary()}});
        } else if (path == QLatin1String("/google/auto-choose")) {
            if (method == M::Post) {
                const auto account = body.find("account");
                if (account == body.end() || !account->is_string())
                    return controlError(QStringLiteral("\"account\" must be an account's e-mail or subject"));
                // The account is looked up by subject first and then by e-mail. Either way, the
                // subject is what gets stored.
                const QString wanted = fromStd(account->get<std::string>());
                const Account *found = m_state->accountBySub(wanted);
                if (!found)
                    found = m_state->accountByEmail(wanted);
                if (!found)
                    return controlError(QStringLiteral("No such account: %1").arg(wanted));
                m_state->googleAutoChoose = found->sub;
                return ok();
            }
            if (method == M::Delete) {
                m_state->googleAutoChoose.clear();
                return ok();
            }
        } else if (path == QLatin1String("/google/redirect-fault")) {
            if (method == M::Post) {
                const QString fault = stringOr(body, "fault");
                // Only these three exact values are accepted, and anything else, including an
                // empty value, is refused.
                if (fault != QLatin1String("state") && fault != QLatin1String("no-access-token") &&
                    fault != QLatin1String("no-id-token"))
                    return controlError(QStringLiteral(
                        "\"fault\" must be \"state\", \"no-access-token\" or \"no-id-token\""));
                m_state->googleRedirectFault = fault;
                return ok();
            }
            if (method == M::Delete) {
                m_state->googleRedirectFault.clear();
                return ok();
            }
        } else if (path == QLatin1String("/outage")) {
            if (method == M::Post)
                return controlOutage(body);
        } else if (path == QLatin1String("/reset")) {
            if (method == M::Post) {
                // Answers ok after reset(), although the streams it closes are gone by then.
                reset();
                return ok();
            }
        } else {
            // Reached only for a path that matches none above. A known path with a wrong method
            // leaves the chain and gets the 405 below.
            return controlError(QStringLiteral("Unknown control path"), 404);
        }
    } catch (const DataError &error) {
        return controlError(error.message());
    }
    // The fall-through for every known path whose method has no branch, for example DELETE on
    // /token-lifetimes.
    return controlError(QStringLiteral("Method not allowed"), 405);
}

// Each of the three query filters applies only when non-empty, and an entry must match every given
// filter exactly. With no filters, the whole log is returned in stored order.
Reply BackendServer::controlRequests(const QHttpServerRequest &request) {
    const QUrlQuery filter = request.query();
    const QString server = filter.queryItemValue(QStringLiteral("server"), QUrl::FullyDecoded);
    const QString path = filter.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    const QString method = filter.queryItemValue(QStringLiteral("method"), QUrl::FullyDecoded);
    Json list = Json::array();
    for (const RecordedRequest &entry : std::as_const(m_state->requestLog)) {
        if ((!server.isEmpty() && entry.server != server) || (!path.isEmpty() && entry.path != path) ||
            (!method.isEmpty() && entry.method != method))
            continue;
        Json headers = Json::object();
        // Header names are lowercased. Two names that differ only by case end up as one key,
        // holding the later value.
        for (const auto &[name, value] : entry.headers)
            headers[name.toLower().toStdString()] = value.toStdString();
        list.push_back({{"server", toStd(entry.server)},
                        {"method", toStd(entry.method)},
                        {"path", toStd(entry.path)},
                        {"query", toStd(entry.query)},
                        {"headers", headers},
                        {"body", entry.body.toStdString()},
                        {"remoteAddress", toStd(entry.remoteAddress)},
                        {"receivedAt", timestampJson(entry.receivedAt)}});
    }
    return Reply::json({{"requests", list}});
}

// Builds one failure rule from the body and refuses it at the first invalid field. The server
// defaults to "backend". The path must start with '/' and must not be a control path.
Reply BackendServer::controlFailure(const Json &body) {
    FailureRule rule;
    rule.server = stringOr(body, "server", QStringLiteral("backend"));
    if (rule.server != QLatin1String("backend") && rule.server != QLatin1String("identity") &&
        rule.server != QLatin1String("google"))
        return controlError(QStringLiteral("\"server\" must be \"backend\", \"identity\" or \"google\""));
    rule.path = stringOr(body, "path");
    if (!rule.path.startsWith(QLatin1Char('/')) || isControlPath(rule.path))
        return controlError(QStringLiteral("\"path\" must be a request path such as \"/employee.me\""));
    // The status is optional, but when present it must be an integer that isKnownStatus accepts.
    if (const auto it = body.find("status"); it != body.end()) {
        if (!it->is_number_integer() || !isKnownStatus(it->get<int>()))
            return controlError(QStringLiteral("\"status\" must be an HTTP status code"));
        rule.status = it->get<int>();
    }
    // A string body is stored as is and marked text/plain. Any other JSON value is serialized and
    // marked application/json. An explicit contentType, read next, overrides either choice.
    if (const auto it = body.find("body"); it != body.end()) {
        if (it->is_string()) {
            rule.body = QByteArray::fromStdString(it->get<std::string>());
            rule.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
        } else {
            rule.body = dump(*it);
            rule.contentType = QByteArrayLiteral("application/json");
        }
    }
    if (const auto it = body.find("contentType"); it != body.end()) {
        if (!it->is_string())
            return controlError(QStringLiteral("\"contentType\" must be a text"));
        rule.contentType = QByteArray::fromStdString(it->get<std::string>());
    }
    if (const auto it = body.find("delayMs"); it != body.end()) {
        // The range is checked on the 64-bit value before narrowing to int, so a huge number is
        // refused rather than wrapped.
        if (!it->is_number_integer() || it->get<qint64>() < 0 || it->get<qint64>() > 600000)
            return controlError(QStringLiteral("\"delayMs\" must be from 0 to 600000"));
        rule.delayMs = it->get<int>();
    }
    if (const auto it = body.find("times"); it != body.end()) {
        // Read into remaining. When "times" is absent, FailureRule's own default for remaining
        // stands.
        if (!it->is_number_integer() || it->get<qint64>() < 1)
            return controlError(QStringLiteral("\"times\" must be 1 or more"));
        rule.remaining = it->get<int>();
    }
    if (const auto it = body.find("cut"); it != body.end()) {
        if (!it->is_boolean())
            return controlError(QStringLiteral("\"cut\" must be true or false"));
        rule.cut = it->get<bool>();
    }
    // A rule must do something: give a status, a positive delay, a cut, or a mix of them.
    if (!rule.status && rule.delayMs == 0 && !rule.cut)
        return controlError(QStringLiteral("Give a \"status\", a \"delayMs\", a \"cut\" or several"));
    // A cut together with a status needs a body of at least two bytes: "{}" passes, while "x" or
    // no body is refused.
    if (rule.cut && rule.status && rule.body.size() < 2)
        return controlError(QStringLiteral("A \"cut\" answer with a \"status\" needs a \"body\" to cut"));
    // A cut with no status applies to the real answer, so a body of its own is refused.
    if (rule.cut && !rule.status && !rule.body.isEmpty())
        return controlError(
            QStringLiteral("A \"cut\" without a \"status\" cuts the real answer: it takes no \"body\""));
    // A newer rule for the same path replaces the older one.
    m_state->failures.removeIf(
        [&rule](const FailureRule &other) { return other.server == rule.server && other.path == rule.path; });
    // Appended after the same-path rule was removed, so there is at most one rule per server and
    // path.
    m_state->failures.append(rule);
    return ok();
}

Reply BackendServer::controlOutage(const Json &body) {
    const auto ms = body.find("ms");
    // The duration must be an integer from 1 to 600000 ms, and it is checked before the outage is
    // scheduled.
    if (ms == body.end() || !ms->is_number_integer() || ms->get<qint64>() < 1 || ms->get<qint64>() > 600000)
        return controlError(QStringLiteral("\"ms\" must be from 1 to 600000"));
    const auto duration = std::chrono::milliseconds(ms->get<qint64>());
    // Later, so that this answer still reaches the caller over the connection about to close.
    QTimer::singleShot(50, this, [this, duration] { goOffline(duration); });
    return ok();
}

Reply BackendServer::controlUpdates(const Json &body) {
    // Everything is read and checked before the feed changes, so a refused call leaves it as it was.
    m_state->releases = readUpdateItems(body);
    logLine(QStringLiteral("POST"), QStringLiteral("/_control/updates"),
            QStringLiteral("the feed now has %1 items").arg(m_state->releases.size()));
    return Reply::json({{"items", feedSummary()}});
}

// What the feed announces for each item, so a test need not read the feed to learn its addresses.
Json BackendServer::feedSummary() const {
    // Iterates by index because announcedUrl and downloadUrl both take the item's position.
    // edSignature is null with no download or an empty signature, and download is null with no
    // download.
    Json list = Json::array();
    for (qsizetype i = 0; i < m_state->releases.size(); ++i) {
        const Release &release = m_state->releases.at(i);
        const bool hasSignature = release.download && !release.download->signature.isEmpty();
        list.push_back(
            {{"version", toStd(release.version)},
             {"os", release.os.isEmpty() ? Json(nullptr) : Json(toStd(release.os))},
             {"url", toStd(announcedUrl(release, i))},
             {"length", announcedLength(release)},
             {"edSignature", hasSignature ? Json(release.download->signature.toStdString()) : Json(nullptr)},
             {"download", release.download ? Json(toStd(downloadUrl(release, i))) : Json(nullptr)}});
    }
    return list;
}

// The stored base when one was set, otherwise this server's own base URL.
QUrl BackendServer::linkBase() const {
    return m_state->backendLinkBase.isEmpty() ? baseUrl() : m_state->backendLinkBase;
}

Reply BackendServer::controlLinkBase(const Json &body, bool set) {
    if (set) {
        const auto url = body.find("url");
        if (url == body.end() || !url->is_string())
            return controlError(QStringLiteral("\"url\" must be an http or https address"));
        // Links are made by appending paths: an address with a path, query or fragment of its own would
        // make them wrong.
        const QUrl base(fromStd(url->get<std::string>()), QUrl::StrictMode);
        if (!base.isValid() ||
            (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")) ||
            base.host().isEmpty() || !(base.path().isEmpty() || base.path() == QLatin1String("/")) ||
            base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty())
            return controlError(QStringLiteral("\"url\" must be an http or https address without a path"));
        QUrl stored = base;
        stored.setPath(QString());
        m_state->backendLinkBase = stored;
    }
    // Both GET and PUT answer the address now in use, whether stored or fallen back to.
    return Reply::json({{"url", toStd(linkBase().toString())}});
}

Reply BackendServer::controlClock(const Json &body, bool set) {
    if (set) {
        // Ten years either way is far beyond any token lifetime and far from overflowing.
        constexpr qint64 kLimit = 10 * 366 * 86400;
        const auto offset = body.find("offsetSeconds");
        if (offset == body.end() || !offset->is_number_integer() || offset->get<qint64>() < -kLimit ||
            offset->get<qint64>() > kLimit)
            return controlError(
                QStringLiteral("\"offsetSeconds\" must be a whole number of seconds within ten "
                               "years of 0"));
        m_state->clockOffsetSeconds = offset->get<qint64>();
        logLine(QStringLiteral("PUT"), QStringLiteral("/_control/clock"),
                QStringLiteral("tokens now issued and checked %1 s off the real time")
                    .arg(m_state->clockOffsetSeconds));
    }
    // Answers the offset together with now() as it stands with that offset applied.
    return Reply::json({{"offsetSeconds", m_state->clockOffsetSeconds}, {"now", m_state->now()}});
}

Reply BackendServer::controlDeviceStatus(const Json &body) {
    // The IP is optional, but when given it must be a string that QHostAddress parses.
    if (const auto ip = body.find("ip"); ip != body.end()) {
        if (!ip->is_string() || QHostAddress(fromStd(ip->get<std::string>())).isNull())
            return controlError(QStringLiteral("\"ip\" must be an IP address"));
        m_ipOverride = fromStd(ip->get<std::string>());
    }
    if (const auto location = body.find("location"); location != body.end()) {
        // JSON null stores an empty std::optional<Json> by assignment. The ip-only branch below
        // calls reset() instead.
        if (location->is_null()) {
            m_locationOverride = std::optional<Json>();
        } else if (location->is_number_integer()) {
            // An integer must be a location id in the seed, and the seed's location JSON for that
            // id becomes the override.
            const qint64 id = location->get<qint64>();
            if (!m_state->seed.locations.contains(id))
                return controlError(QStringLiteral("No location with id %1").arg(id));
            m_locationOverride = std::optional<Json>(m_state->seed.locations.value(id));
        } else if (location->is_object()) {
            // An object is passed through wire::checkedLocation, labelled "location", before it is
            // stored.
            m_locationOverride =
                std::optional<Json>(wire::checkedLocation(*location, QStringLiteral("location")));
        } else {
            return controlError(
                QStringLiteral("\"location\" must be a location id, a location object or null"));
        }
    } else if (body.contains("ip")) {
        // A new address without a location: the table decides again.
        m_locationOverride.reset();
    }
    // Every accepted call sends the status to all streams, even one with an empty body that
    // changed nothing.
    sendStatusToAll();
    return ok();
}

// Closes every live stream with "Reset", then restores the state from the seed, answers pings
// again and clears both status overrides.
void BackendServer::reset() {
    for (const Stream &stream : std::as_const(m_streams)) {
        if (stream.socket)
            stream.socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Reset"));
    }
    m_state->resetToSeed();
    m_answerPings = true;
    m_ipOverride.reset();
    m_locationOverride.reset();
}

} // namespace devstack
