#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane::popups {

// What an error pop-up's "copy details" puts on the clipboard, for a support request: plain text, one
// "Label: value" line each. The labels stay English whatever the language of the texts shown.
struct ErrorReport {
    QString title;   // as the pop-up shows it
    QString message; // as the pop-up shows it
    QDateTime time;  // when the pop-up appeared
    QString version;
    QString buildNumber;
    QString operatingSystem;
    std::optional<QString> failedStep; // the endpoint or step that failed, when known

    // Every value goes through redactSecrets() first.
    QString toText() const;

    // The report of this build on this system.
    static ErrorReport ofThisClient(QString title, QString message, QDateTime time,
                                    std::optional<QString> failedStep);
};

// A pop-up's text may carry a server's answer or an address, and with them a credential. Whatever looks
// like one becomes "[redacted]", erring on the side of too much:
// - web addresses lose their user information, query and fragment;
// - JSON Web Tokens ("eyJ…"), Google access tokens ("ya29.…") and what follows "Bearer" or "Basic";
// - the value after a credential-like name (token, access_token, code, secret, password, state, nonce,
//   key, …) and "=" or ":", unless it is a number of up to four digits (a status code);
// - any run of 24 or more token characters that mixes letters and digits.
QString redactSecrets(const QString &text);

} // namespace corvane::popups
