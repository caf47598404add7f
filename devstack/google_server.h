#pragma once

#include "stand_in_server.h"

#include <QUrlQuery>
#include <variant>

namespace devstack {

// The browser sign-in and the user-information endpoint of the Google account service, for
// the development accounts of the seed.
class GoogleServer : public StandInServer {
    Q_OBJECT
public:
    explicit GoogleServer(DevstackState *state, QObject *parent = nullptr);

protected:
    Reply route(const QHttpServerRequest &request) override;

private:
    struct AuthorizationRequest {
        QString redirectUri;
        QString state;
        QString nonce;
        QString scope;
        QString codeChallenge;
        bool wantsCode = false;
    };
    struct RequestError {
        QString code;
        QString description;
    };

    // The chooser's account links: plain GET links a scripted browser can follow.
    QString choosePath() const;
    std::variant<AuthorizationRequest, RequestError> validate(const QUrlQuery &query) const;
    Reply chooser(const QUrlQuery &query);
    Reply choose(const QUrlQuery &query);
    Reply userInfo(const QHttpServerRequest &request) const;
    static Reply errorPage(const RequestError &error);
};

} // namespace devstack
