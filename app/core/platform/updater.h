#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

namespace corvane {

class UpdateDelivery;

// One release announced by the update feed.
struct UpdateRelease {
    QString title{};
    QString version{};            // machine version, compared with the running build
    QString shortVersionString{}; // version shown to people
    QUrl downloadUrl{};
    QString minimumSystemVersion{}; // a macOS version; means nothing to another system
    QString os = QStringLiteral("macos");
    qint64 length = 0;     // the download's exact size in bytes
    QString edSignature{}; // base64 of the Ed25519 signature over the download's bytes
    QDateTime pubDate{};   // invalid when the feed gives none
    bool critical = false;
    // Critical only for installations older than this; empty: for all.
    QString criticalBelowVersion{};
    qint64 phasedRolloutInterval = 0; // seconds between two rollout groups; 0: everyone at once
    bool operator==(const UpdateRelease &) const = default;
};

// Application updater reading an appcast feed. Checks never block the caller: their outcome arrives
// through the signals.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QCoro::Task<> setFeedUrl(QUrl url) = 0;
    virtual QCoro::Task<> checkForUpdates(bool inBackground) = 0;
    virtual QCoro::Task<> setScheduledCheckInterval(int seconds) = 0;
    // What downloads, checks and installs an offered release; none where the updater only announces.
    virtual UpdateDelivery *delivery() { return nullptr; }

Q_SIGNALS:
    void updateAvailable(const corvane::UpdateRelease &release);
    void checkFinished();
};

} // namespace corvane
