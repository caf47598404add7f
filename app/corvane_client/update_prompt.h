#pragma once

#include "core/platform/updater.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class UrlLauncher;

// What the update dialog shows: the newest release found, until the user downloads or dismisses it.
// A dismissed release is not offered again during this run.
class UpdatePrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed FINAL)
    Q_PROPERTY(QString version READ version NOTIFY changed FINAL)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT FINAL)

public:
    UpdatePrompt(Updater *updater, std::shared_ptr<UrlLauncher> launcher, QString currentVersion,
                 QObject *parent = nullptr);

    bool isVisible() const { return m_release.has_value(); }
    QString version() const { return m_release ? m_release->shortVersionString : QString(); }
    QString currentVersion() const { return m_currentVersion; }

    Q_INVOKABLE void download();
    Q_INVOKABLE void dismiss();

    void offer(const UpdateRelease &release);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<UrlLauncher> m_launcher;
    QString m_currentVersion;
    std::optional<UpdateRelease> m_release;
    QSet<QString> m_dismissed;
};

} // namespace corvane
