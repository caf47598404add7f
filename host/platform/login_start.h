#pragma once

#include <QString>
#include <QStringList>

class QWindow;

namespace corvane::host {

// The argument the desktop's start at login passes, so the client can tell that start from one the
// user asked for.
inline QString autostartArgument() {
    return QStringLiteral("--autostart");
}

bool isStartAtLogin(const QStringList &arguments);

enum class StartWindow { active, inactive, hidden };

// A start the user asked for brings the window up in front. One at login must not take the focus from
// whatever the user is already doing: with a status area the client waits there, and the window comes
// up when the user asks for it; without one the window is shown, behind the active one.
StartWindow startWindowFor(bool atLogin, bool hasStatusArea);

void showAtStart(QWindow &window, StartWindow how);

} // namespace corvane::host
