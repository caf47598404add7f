#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace corvane {

// The platform's desktop notifications. initialize() announces the application by name; a platform
// without a notification facility completes it quietly.
class DesktopNotificationService {
public:
    virtual ~DesktopNotificationService() = default;
    virtual QCoro::Task<> initialize(QString applicationName) = 0;
    virtual QCoro::Task<> show(QString title, QString body) = 0;

    // Called when the user clicks one of the notifications this service showed.
    void setActivationHandler(std::function<void()> handler) { m_activated = std::move(handler); }

protected:
    void activated() const {
        if (m_activated)
            m_activated();
    }

private:
    std::function<void()> m_activated;
};

} // namespace corvane
