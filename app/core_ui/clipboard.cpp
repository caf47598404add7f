/*
 * Wraps the system clipboard so both functions do nothing when the running application is not a
 * QGuiApplication.
 */
#include "core_ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

namespace {
QClipboard *systemClipboard() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                         : nullptr;
}
} // namespace

void copyToClipboard(const QString &text) {
    if (QClipboard *clipboard = systemClipboard())
        clipboard->setText(text);
}

void clearClipboardIfHolds(const QString &text) {
    QClipboard *clipboard = systemClipboard();
    // Empty text never clears the clipboard.
    if (clipboard && !text.isEmpty() && clipboard->text() == text)
        clipboard->clear();
}

} // namespace corvane
