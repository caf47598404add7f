#pragma once

#include "core/logging/secret_redaction.h"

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

// The redaction reports share with the log file.
using corvane::redactSecrets;

} // namespace corvane::popups
