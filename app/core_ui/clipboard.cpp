#include "core_ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

void copyToClipboard(const QString &text) {
    if (QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                    ? QGuiApplication::clipboard()
                                    : nullptr)
        clipboard->setText(text);
}

} // namespace corvane
