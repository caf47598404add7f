#pragma once

// The system's own tools, for the suites that install packages into this computer.
#include "e2e_stack.h"

#include <QStandardPaths>

namespace corvane::e2e {

// Runs a tool to its end, with apt and dpkg asking nothing (no terminal answers them).
inline ToolRun runUnattended(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
                             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    environment.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    return runTool(program, arguments, timeoutMs, environment);
}

// An administrator's tool (useradd, runuser…), found also where PATH leaves out the sbin folders.
inline QString systemTool(const QString &name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// The installed version of `package`, or empty when it is not installed (a package removed but not
// purged is not installed).
inline QString installedVersion(const QString &package) {
    const ToolRun status =
        runUnattended(QStringLiteral("dpkg-query"),
                      {QStringLiteral("-W"), QStringLiteral("-f=${Status}|${Version}"), package});
    const QStringList fields = QString::fromUtf8(status.output).split(QLatin1Char('|'));
    return status.exitCode == 0 && fields.size() == 2 && fields[0] == QLatin1String("install ok installed")
               ? fields[1]
               : QString();
}

} // namespace corvane::e2e
