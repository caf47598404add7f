#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>

namespace corvane {

// One release announced by the update feed.
struct UpdateRelease {
    QString title;
    QString version;              // machine version, compared with the running build
    QString shortVersionString;   // version shown to people
    QUrl downloadUrl;
    QString minimumSystemVersion;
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

Q_SIGNALS:
    void updateAvailable(const corvane::UpdateRelease &release);
    void checkFinished();
};

} // namespace corvane
