#pragma once

#include <QList>
#include <QString>

namespace corvane::testing {

// The configured client secret: short and plain enough that no pattern takes it, so only its value
// being known keeps it out.
inline const QString kClientSecret = QStringLiteral("tomato-harbour-42");

// A credential planted in a log line or a setting, and the text around it that must stay readable.
struct PlantedSecret {
    const char *name;
    QString text;
    QString secret;
    QString kept;
};

inline QList<PlantedSecret> plantedSecrets() {
    const QString access =
        QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJtaXJhLmtvdmFjIn0.c2lnbmF0dXJlLW9mLWFjY2Vzcw");
    const QString refresh = QStringLiteral("rt9Q2mXo8Lw4Zp7Vd3Kc6Nb1Hf5Tg0Sa");
    const QString bearer = QStringLiteral("Qk7xW2pL9");
    const QString queryRefresh = QStringLiteral("Zr8Yq4Vt2Wx6");
    return {
        {"access token", QStringLiteral("Session stored, access %1 for the backend").arg(access), access,
         QStringLiteral("for the backend")},
        {"refresh token in JSON",
         QStringLiteral("Identity answer {\"refresh_token\":\"%1\",\"expires_in\":300}").arg(refresh),
         refresh, QStringLiteral("Identity answer")},
        {"Authorization header", QStringLiteral("GET /rpc/devices Authorization: Bearer %1").arg(bearer),
         bearer, QStringLiteral("GET /rpc/devices")},
        {"refresh token in a query",
         QStringLiteral(
             "POST https://id.example.com/realms/r/token?grant_type=refresh_token&refresh_token=%1 "
             "failed")
             .arg(queryRefresh),
         queryRefresh, QStringLiteral("https://id.example.com/realms/r/token")},
        {"configured client secret",
         QStringLiteral("Token request as corvane-desktop with %1 refused").arg(kClientSecret), kClientSecret,
         QStringLiteral("refused")},
    };
}

} // namespace corvane::testing
