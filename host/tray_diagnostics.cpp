/*
 * Adds a "save diagnostics" entry to the tray icon's context menu, just before its last action.
 * When the entry is triggered, it asks for a path through `choose`, or a save dialog if none is
 * given, and writes the export there. If saving returns a non-empty reason, the icon shows it as a
 * warning.
 */
#include "host/tray_diagnostics.h"

#include "core/platform/diagnostics_export.h"
#include "host/status_tray.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

namespace corvane::host {

QAction *offerSaveDiagnostics(StatusTray &tray, DiagnosticsExport &diagnostics,
                              ChooseDiagnosticsFile choose) {
    QSystemTrayIcon *const icon = tray.icon();
    QMenu *const menu = icon ? icon->contextMenu() : nullptr;
    // Returns null when there is no icon, no menu, or an empty menu, since the new entry needs a
    // last action to sit before.
    if (!menu || menu->actions().isEmpty())
        return nullptr;
    if (!choose) {
        choose = [](const QString &suggested) {
            return QFileDialog::getSaveFileName(nullptr, qtTrId("diagnostics.saveTitle"), suggested,
                                                qtTrId("diagnostics.textFiles") + QStringLiteral(" (*.txt)"));
        };
    }
    auto *const action = new QAction(qtTrId("menuItems.saveDiagnostics"), menu);
    menu->insertAction(menu->actions().constLast(), action);
    // The menu is the connection's context, so `diagnostics`, captured by reference, must outlive
    // the menu.
    QObject::connect(action, &QAction::triggered, menu, [&diagnostics, icon, choose] {
        const QString path = choose(diagnostics.suggestedFile().toLocalFile());
        // An empty path means the choice was cancelled, so nothing is written.
        if (path.isEmpty())
            return;
        const QString reason = diagnostics.save(QUrl::fromLocalFile(path));
        if (!reason.isEmpty())
            icon->showMessage(qtTrId("diagnostics.failed"), reason, QSystemTrayIcon::Warning);
    });
    return action;
}

} // namespace corvane::host
