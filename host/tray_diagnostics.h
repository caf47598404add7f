#pragma once

#include <QString>
#include <functional>

class QAction;

namespace corvane {
class DiagnosticsExport;
}

namespace corvane::host {

class StatusTray;

// Asks where to save, given a suggested path; empty when the user cancels.
using ChooseDiagnosticsFile = std::function<QString(const QString &suggested)>;

// Adds "Save diagnostics…" to the status area's menu, just above its last entry (Quit): it asks where
// with the desktop's save dialog (`choose` stands in for it in tests) and writes there through
// `diagnostics`; a failure is told as the icon's message. Null where there is no status area.
QAction *offerSaveDiagnostics(StatusTray &tray, DiagnosticsExport &diagnostics,
                              ChooseDiagnosticsFile choose = {});

} // namespace corvane::host
