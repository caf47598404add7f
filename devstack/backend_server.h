#pragma once

#include "stand_in_server.h"

#include <QPointer>
#include <QWebSocket>
#include <memory>
#include <variant>

namespace devstack {

class IdentityServer;

// The company backend: RPC endpoints, the streaming WebSocket, profile pictures, the update feed,
// and the control interface through which tests steer all three stand-ins.
class BackendServer : public StandInServer {
    Q_OBJECT
public:
    BackendServer(DevstackState *state, const IdentityServer *identity, QObject *parent = nullptr);
    ~BackendServer() override;

protected:
    Reply route(const QHttpServerRequest &request) override;
    bool isControlPath(const QString &path) const override;
    void aboutToGoOffline() override;
    std::optional<Reply> refuseUpgrade(const QHttpServerRequest &request) override;

private:
    struct Caller {
        QString sessionId;
        const Employee *employee = nullptr;
    };
    struct Stream {
        QPointer<QWebSocket> socket;
        QString sessionId; // empty when the connection has no usable session
    };
    enum class Expiry { Refuse, Accept };
    struct IdentityCheck {
        const Employee *employee = nullptr;
        Json accessClaims;
    };

    Reply rpc(const QString &endpoint, const QHttpServerRequest &request);
    std::variant<Caller, Reply> authenticate(const Json &body, Expiry expiry) const;
    Reply login(const Json &body);
    Reply logout(const Json &body);
    Reply refreshToken(const Json &body);
    Reply me(const Json &body) const;
    Reply myDevices(const Json &body) const;
    std::optional<Json> sessionClaims(const QString &key, Expiry expiry) const;
    Json issueSession(const QString &sessionId, const Json &identityAccess);
    std::variant<IdentityCheck, Reply> checkIdentityTokens(const QString &access,
                                                           const QString &refresh) const;
    void endSession(const QString &sessionId, const QString &reason);

    Reply appcast() const;
    Reply releasePage(const QString &shortVersion) const;
    Reply download(const QString &rest) const;
    // Where this server serves the item's file (empty without one), and the address the feed gives.
    QString downloadUrl(const Release &release, qsizetype index) const;
    QString announcedUrl(const Release &release, qsizetype index) const;
    static qint64 announcedLength(const Release &release);
    Json feedSummary() const;

    // Streaming
    void acceptWebSockets();
    void onStreamMessage(QWebSocket *socket, const QString &message);
    void removeStream(QWebSocket *socket);
    Json statusMessageFor(const QWebSocket *socket) const;
    void sendStatusToAll();
    int sendToAll(const QByteArray &message);

    // Control interface
    Reply control(const QHttpServerRequest &request);
    Reply controlRequests(const QHttpServerRequest &request);
    Reply controlFailure(const Json &body);
    Reply controlDeviceStatus(const Json &body);
    Reply controlOutage(const Json &body);
    Reply controlClock(const Json &body, bool set);
    Reply controlLinkBase(const Json &body, bool set);
    // Where the links handed out point: the link base when one is set, else this server.
    QUrl linkBase() const;
    Reply controlUpdates(const Json &body);
    void reset();

    const IdentityServer *m_identity;
    QList<Stream> m_streams;
    bool m_answerPings = true;
    // Set through the control interface: what the backend claims to see instead of the peer address.
    std::optional<QString> m_ipOverride;
    std::optional<std::optional<Json>> m_locationOverride;
};

} // namespace devstack
