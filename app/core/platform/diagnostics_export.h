#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace corvane {

// "Save diagnostics…" for the window's menu and the status area's: the host hands over how the file is
// written, the view asks the user where and calls save(). The application keeps one and hands it to its
// engine, so the host can attach it before any page exists.
class DiagnosticsExport final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged FINAL)

public:
    // Writes the diagnostics to the path: empty on success, else the reason.
    using Writer = std::function<QString(const QString &path)>;

    // The one handed to the engine (handToEngine); without one, an export that is never available.
    static DiagnosticsExport *create(QQmlEngine *, QJSEngine *engine);

    // No default: QML would make one of its own with it instead of asking create().
    explicit DiagnosticsExport(QObject *parent);

    void attach(Writer writer);
    void detach();
    bool isAvailable() const { return static_cast<bool>(m_writer); }

    // Writes to the local file the dialog chose. Empty on success, else the reason, which `failed`
    // carries too.
    Q_INVOKABLE QString save(const QUrl &file);
    // Where the dialog starts: a dated name in the user's documents folder.
    Q_INVOKABLE QUrl suggestedFile() const;

Q_SIGNALS:
    void availableChanged();
    void saved(const QString &path);
    void failed(const QString &message);

private:
    Writer m_writer;
};

} // namespace corvane
