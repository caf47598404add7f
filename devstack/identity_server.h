#pragma once

#include "stand_in_server.h"

#include <QUrlQuery>

namespace devstack {

// The company identity server's token endpoint: exchange of a Google access token and refresh.
class IdentityServer : public StandInServer {
    Q_OBJECT
public:
    explicit IdentityServer(DevstackState *state, QObject *parent = nullptr);

    QString tokenPath() const;
    QString issuer() const;

    // Checks a token of this realm (issued here or by the backend in the realm's name). `type` is
    // "Bearer" or "Refresh". Expired tokens fail unless `acceptExpired`; revoked refresh tokens always.
    std::optional<Json> checkToken(const QString &token, const char *type, QString *error,
                                   bool acceptExpired = false) const;

protected:
    Reply route(const QHttpServerRequest &request) override;

private:
    Reply exchange(const QUrlQuery &form);
    Reply refresh(const QUrlQuery &form);
    Reply issue(const Account &account, const QString &sessionState);
};

Reply oauthError(int status, const char *error, const QString &description);

} // namespace devstack
