#pragma once

#include "core/platform/updater.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace corvane {

class UpdateDelivery;
class UrlLauncher;

// What the update dialog shows, from the offer of a newer release to the restart into it. A client that
// installs its own updates downloads, checks and installs with one action ("Update"); a build tree's
// program only offers the download link. A release put off with "Later" is not offered again during this
// run, unless it is critical; one that failed is offered again by the next check.
class UpdatePrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed FINAL)
    Q_PROPERTY(Stage stage READ stage NOTIFY changed FINAL)
    Q_PROPERTY(QString version READ version NOTIFY changed FINAL)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed FINAL)
    Q_PROPERTY(bool installs READ installs CONSTANT FINAL)
    Q_PROPERTY(bool critical READ isCritical NOTIFY changed FINAL)
    Q_PROPERTY(double receivedBytes READ receivedBytes NOTIFY progressChanged FINAL)
    Q_PROPERTY(double totalBytes READ totalBytes NOTIFY progressChanged FINAL)
    // Localization key of what went wrong, in the failed stage.
    Q_PROPERTY(QString failure READ failure NOTIFY changed FINAL)

public:
    // Capitalised: QML reads enumerators by their names.
    enum class Stage {
        Hidden,
        Offered,
        Downloading,
        Checking,
        Installing,
        RestartOffered,  // the installed program is the new one
        OpenedInDesktop, // the desktop's installer has the checked file
        Failed,
    };
    Q_ENUM(Stage)

    UpdatePrompt(Updater *updater, std::shared_ptr<UrlLauncher> launcher, QString currentVersion,
                 QString currentBuild = {}, QObject *parent = nullptr);

    bool isVisible() const { return m_stage != Stage::Hidden; }
    Stage stage() const { return m_stage; }
    // A release that changes only the build reads as the footer does, "1.0.0 (2)" beside "1.0.0 (1)":
    // two equal versions would say nothing.
    QString version() const;
    QString currentVersion() const;
    bool installs() const;
    bool isCritical() const { return m_release && m_release->critical; }
    double receivedBytes() const { return double(m_received); }
    double totalBytes() const { return double(m_total); }
    QString failure() const { return m_failure; }

    // Downloads, checks and installs the offered release.
    Q_INVOKABLE void update();
    // Opens the download address in the browser (programs that do not install updates themselves).
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void restart();
    // Closes the dialog; an offer put off is not made again during this run.
    Q_INVOKABLE void dismiss();

    void offer(const UpdateRelease &release);

Q_SIGNALS:
    void changed();
    void progressChanged();

private:
    static QCoro::Task<> runUpdate(QPointer<UpdatePrompt> self, QPointer<UpdateDelivery> delivery,
                                   UpdateRelease release);
    void setStage(Stage stage);
    void fail(QString key);

    QPointer<UpdateDelivery> m_delivery;
    std::shared_ptr<UrlLauncher> m_launcher;
    QString m_currentVersion;
    QString m_currentBuild;
    Stage m_stage = Stage::Hidden;
    std::optional<UpdateRelease> m_release;
    QSet<QString> m_dismissed;
    qint64 m_received = 0;
    qint64 m_total = 0;
    QString m_failure;
    bool m_awaitingRestart = false;
};

} // namespace corvane
