#pragma once

#include "json_util.h"
#include "seed_data.h"
#include "token_signer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace devstack {

// Values the client is configured with; the stand-ins accept exactly these.
struct ClientSettings {
    QString realm;
    QString clientId;
    QString clientSecret;
    QString googleClientId;
    QString googleAuthorizationPath;
    QString googleUserInfoPath;
    QString updateFeedPath;
    // The fixed loopback ports the client's configuration points at.
    quint16 backendPort = 0;
    quint16 identityPort = 0;
    quint16 googlePort = 0;

    // Read from the client's compiled-in development configuration, so both sides always agree.
    static ClientSettings builtIn();
};

struct RecordedRequest {
    QString server;
    QString method;
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString remoteAddress;
    QDateTime receivedAt;
};

// A failure injected through the control interface for one server path.
struct FailureRule {
    QString server;
    QString path;
    std::optional<int> status; // absent: answer normally, only later
    QByteArray contentType;
    QByteArray body;
    int delayMs = 0;
    int remaining = -1; // number of requests it still applies to; -1 for all
    // The answer announces its whole body but the connection closes halfway through it.
    bool cut = false;
};

// A credential the stand-ins handed out or were shown, kept so tests can look for it where it must not be.
struct IssuedCredential {
    QString kind; // "googleAccess", "googleId", "authorizationCode", "identityAccess", ... , "codeChallenge"
    QString value;
};

struct GoogleGrant {
    QString sub;
    qint64 expiresAt = 0;
};

struct BackendSession {
    qint64 employeeId = 0;
    qint64 deviceId = 0;
    bool active = true;
};

// Everything the three stand-ins share. One instance per process, mutated only on the event loop.
struct DevstackState {
    explicit DevstackState(SeedData seedData, ClientSettings settings);

    const SeedData initialSeed;
    SeedData seed; // the data served; starts as the loaded seed, changed by sign-ins
    ClientSettings client;
    TokenLifetimes lifetimes;
    QList<Release> releases;

    TokenSigner googleSigner;
    TokenSigner identitySigner; // the realm's key: identity-server and backend session tokens

    QHash<QString, GoogleGrant> googleTokens; // opaque access token -> grant
    QHash<QString, BackendSession> sessions;  // session id -> session

    // Refresh tokens (their "jti") issued since the last revocation, and those revoked.
    QSet<QString> refreshTokenIds;
    QSet<QString> revokedRefreshTokenIds;
    // Added to the real time wherever tokens are issued or checked, so tests can let tokens run out
    // without waiting.
    qint64 clockOffsetSeconds = 0;

    QList<RecordedRequest> requestLog;
    QList<IssuedCredential> credentials;
    QList<FailureRule> failures;
    // When set, the account chooser picks this account (by its subject) without waiting for a click,
    // as a scripted browser needs.
    QString googleAutoChoose;
    // When set, the redirect after a choice is damaged this way: "state" (altered), "no-access-token"
    // or "no-id-token" (left out), as a tampered or broken answer would be.
    QString googleRedirectFault;
    // When set, the backend's links (pictures, update downloads, the feed's link) name this address
    // instead of its own: a front before it, such as a TLS front reached through a company proxy.
    QUrl backendLinkBase;

    // Notes a credential for the control interface and hands it back.
    QString remember(const QString &kind, const QString &value) {
        credentials.append({kind, value});
        return value;
    }

    // Every refresh token issued so far is refused from now on; gives how many that were.
    qsizetype revokeRefreshTokens();
    bool isRevoked(const Json &claims) const;

    // Back to the state of a fresh start, keeping the signing keys.
    void resetToSeed();

    // Takes the rule that applies to this request, counting it down.
    std::optional<FailureRule> takeFailure(const QString &server, const QString &path);

    const Account *accountBySub(const QString &sub) const;
    const Account *accountByEmail(const QString &email) const;
    const Employee *employeeById(qint64 id) const;
    const Employee *employeeByEmail(const QString &email) const;
    qint64 nextDeviceId() const;

    qint64 now() const { return QDateTime::currentSecsSinceEpoch() + clockOffsetSeconds; }
};

} // namespace devstack
