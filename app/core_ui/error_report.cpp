/*
 * Builds the plain-text support report of an error pop-up and fills it with this build's version
 * and a system description.
 */
#include "core_ui/error_report.h"

#include "core/config/build_info.h"
#include "core/logging/secret_redaction.h"

#include <QStringList>
#include <QSysInfo>

namespace corvane::popups {

QString ErrorReport::toText() const {
    // Title, message and failed step go through redactSecrets; the time is converted to UTC, and
    // version, build and system lines are written as they are.
    QStringList lines{
        QStringLiteral("Corvane error report"),
        QStringLiteral("Title: ") + redactSecrets(title),
        QStringLiteral("Message: ") + redactSecrets(message),
        QStringLiteral("Time (UTC): ") + time.toUTC().toString(Qt::ISODate),
        QStringLiteral("Version: %1 (build %2)").arg(version, buildNumber),
        QStringLiteral("System: ") + operatingSystem,
    };
    // An empty failed step is left out like a missing one; the text ends with a newline.
    if (failedStep && !failedStep->isEmpty())
        lines.append(QStringLiteral("Failed step: ") + redactSecrets(*failedStep));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ErrorReport ErrorReport::ofThisClient(QString title, QString message, QDateTime time,
                                      std::optional<QString> failedStep) {
    // The system line reads "<product name> (<kernel type> <kernel version>, <CPU architecture>)",
    // all from QSysInfo.
    return ErrorReport{.title = std::move(title),
                       .message = std::move(message),
                       .time = std::move(time),
                       .version = build::version(),
                       .buildNumber = build::buildNumber(),
                       .operatingSystem =
                           QStringLiteral("%1 (%2 %3, %4)")
                               .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                                    QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()),
                       .failedStep = std::move(failedStep)};
}

} // namespace corvane::popups
