#pragma once

// The stand-ins as the client meets them: real program, real HTTP and WebSocket traffic on loopback.
// Each suite starts its own corvane-devstack through DevstackTest and resets it before every test.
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

namespace devstack_test {

inline const QString kGoogleClientId =
    QStringLiteral("corvane-desktop-development.apps.googleusercontent.com");
inline const QString kMira = QStringLiteral("108310000000000000001");
inline const QString kDaniel = QStringLiteral("108310000000000000002");
inline const QString kPartner = QStringLiteral("108310000000000000004"); // an account with no employee record
inline const QString kTokenPath = QStringLiteral("/auth/realms/brasko-group/protocol/openid-connect/token");

struct Response {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    Json json() const {
        return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    }
};

inline Json payloadOf(const QString &jwt) {
    const QStringList parts = jwt.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return Json();
    const QByteArray payload = QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding);
    return Json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
}

inline QString text(const Json &value, const char *key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

inline QByteArray dump(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}

inline const QString kSparkleNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
inline const QString kKeys = QStringLiteral(CORVANE_UPDATE_KEYS);

// One <item> of the update feed, by qualified name. A "sparkle:" name in another namespace (or a
// namespaced name without the prefix) is kept with a leading "?", so lookups by the right name miss it.
struct FeedItem {
    QHash<QString, QString> elements;  // child elements of the item and their text
    QHash<QString, QString> enclosure; // attributes of its enclosure
};

inline QString feedName(QStringView qualifiedName, QStringView namespaceUri) {
    const bool prefixed = qualifiedName.startsWith(u"sparkle:");
    const bool inNamespace = namespaceUri == kSparkleNamespace;
    return prefixed == inNamespace ? qualifiedName.toString() : QLatin1Char('?') + qualifiedName.toString();
}

inline std::optional<QList<FeedItem>> readFeed(const QByteArray &xml) {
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
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    items.last().enclosure.insert(
                        feedName(attribute.qualifiedName(), attribute.namespaceUri()),
                        attribute.value().toString());
            } else if (inItem) {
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

inline int countDifferentBytes(const QByteArray &left, const QByteArray &right) {
    if (left.size() != right.size())
        return -1;
    int count = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        count += left.at(i) != right.at(i);
    return count;
}

// The running corvane-devstack of one suite, its ports, the fixtures of the update feed and the calls
// the tests make to its stand-ins.
class DevstackTest : public QObject {
protected:
    // Starts the program on free ports and writes the fixtures; the suite's initTestCase.
    void startDevstack();
    // Back to the seed state; before each test.
    void resetDevstack();
    // Stops the program as the session does; the suite's cleanupTestCase.
    void stopDevstack();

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
    QTemporaryDir m_files;
    QByteArray m_payload; // the download the feeds offer, at fixture(kPayloadName)
    static inline const QString kPayloadName = QStringLiteral("Corvane 2.0.0.tar.gz");
    quint16 m_backendPort = 0;
    quint16 m_identityPort = 0;
    quint16 m_googlePort = 0;
    QNetworkAccessManager m_network;
};

} // namespace devstack_test
