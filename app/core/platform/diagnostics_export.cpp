/*
 * Holds the writer the host attaches and runs it when the view saves diagnostics to a chosen file.
 * attach and detach swap the writer and announce the change through availableChanged. save reports
 * its outcome twice: as the returned reason and through the saved or failed signal.
 */
#include "core/platform/diagnostics_export.h"

#include "core/logging/log_categories.h"
#include "core/utils/engine_handover.h"

#include <QDate>
#include <QDir>
#include <QStandardPaths>

namespace corvane {

DiagnosticsExport *DiagnosticsExport::create(QQmlEngine *, QJSEngine *engine) {
    return handedToEngineOrUnattached<DiagnosticsExport>(engine);
}

DiagnosticsExport::DiagnosticsExport(QObject *parent) : QObject(parent) {}

void DiagnosticsExport::attach(Writer writer) {
    m_writer = std::move(writer);
    Q_EMIT availableChanged();
}

void DiagnosticsExport::detach() {
    m_writer = nullptr;
    Q_EMIT availableChanged();
}

QString DiagnosticsExport::save(const QUrl &file) {
    QString reason;
    // The checks run in order (no writer, then a non-local URL), and only then is the writer
    // called. An empty reason from any step means success.
    if (!m_writer)
        reason = QStringLiteral("Diagnostics cannot be written now.");
    else if (!file.isLocalFile())
        reason = QStringLiteral("Diagnostics can only be saved to a file on this computer.");
    else
        reason = m_writer(file.toLocalFile());
    if (!reason.isEmpty()) {
        qCWarning(lcPlatform, "Diagnostics were not saved: %s", qUtf8Printable(reason));
        Q_EMIT failed(reason);
        return reason;
    }
    qCInfo(lcPlatform, "Diagnostics saved to %s", qUtf8Printable(file.toLocalFile()));
    Q_EMIT saved(file.toLocalFile());
    return {};
}

QUrl DiagnosticsExport::suggestedFile() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A missing or nonexistent documents folder falls back to the home folder. The file name
    // carries today's date in ISO form.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QUrl::fromLocalFile(QDir(folder).filePath(
        QStringLiteral("corvane-diagnostics-%1.txt").arg(QDate::currentDate().toString(Qt::ISODate))));
}

} // namespace corvane
