#include "login_start.h"

#include <QVariant>
#include <QWindow>

namespace corvane::host {

namespace {
// Read by the X11 integration when the window is mapped: it then asks the window manager not to
// focus it (a user time of 0), as widgets do for Qt::WA_ShowWithoutActivating.
constexpr auto kShowWithoutActivating = "_q_showWithoutActivating";
} // namespace

bool isStartAtLogin(const QStringList &arguments) {
    return arguments.mid(1).contains(autostartArgument());
}

StartWindow startWindowFor(bool atLogin, bool hasStatusArea) {
    if (!atLogin)
        return StartWindow::active;
    return hasStatusArea ? StartWindow::hidden : StartWindow::inactive;
}

void showAtStart(QWindow &window, StartWindow how) {
    switch (how) {
    case StartWindow::active:
        window.show();
        return;
    case StartWindow::inactive:
        window.setProperty(kShowWithoutActivating, true);
        window.show();
        // Only this first showing: bringing the window up later does take the focus.
        window.setProperty(kShowWithoutActivating, QVariant());
        return;
    case StartWindow::hidden:
        return;
    }
}

} // namespace corvane::host
