#pragma once

#include <QString>
#include <QStringList>

namespace corvane::SecretKeys {

// Keys whose values are credentials. They are kept only in the secret store, never in the plain
// preferences file, and emptying the store removes each of them. Whatever stores a credential through
// the preferences declares its key here.
inline const QString session = QStringLiteral("session");
// The Google sign-in's tokens. This client never obtains a refresh token; the key is declared so that
// one left by an earlier client is read from, and removed from, the secret store.
inline const QString googleAccessToken = QStringLiteral("googleAccessToken");
inline const QString googleIdToken = QStringLiteral("googleIdToken");
inline const QString googleRefreshToken = QStringLiteral("googleRefreshToken");

inline QStringList all() {
    return {session, googleAccessToken, googleIdToken, googleRefreshToken};
}

} // namespace corvane::SecretKeys
