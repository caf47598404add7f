#pragma once

#include <QString>
#include <QStringList>

namespace corvane::SecretKeys {

// Keys whose values are credentials. They are kept only in the secret store, never in the plain
// preferences file, and emptying the store removes each of them. Whatever stores a credential through
// the preferences declares its key here.
inline const QString session = QStringLiteral("session");

inline QStringList all() {
    return {session};
}

} // namespace corvane::SecretKeys
