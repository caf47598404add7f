#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// Known secrets shorter than this are left to the patterns: replacing them literally would cut
// ordinary words apart.
inline constexpr qsizetype kShortestKnownSecret = 6;

// Text bound for somewhere a person may read it (an error report, the log file, the diagnostics) may
// carry a server's answer or an address, and with them a credential. Whatever looks like one becomes
// "[redacted]", erring on the side of too much:
// - each of `knownSecrets` (the configured client secret, say) wherever it appears;
// - web addresses lose their user information, query and fragment;
// - JSON Web Tokens ("eyJ…"), Google access tokens ("ya29.…") and what follows "Bearer" or "Basic";
// - the value after a credential-like name (token, access_token, code, secret, password, state, nonce,
//   key, …) and "=" or ":", unless it is a number of up to four digits (a status code);
// - any run of 24 or more token characters that mixes letters and digits.
QString redactSecrets(const QString &text, const QStringList &knownSecrets = {});

} // namespace corvane
