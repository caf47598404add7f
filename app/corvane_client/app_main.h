#pragma once

#include "core/async/timer_source.h"
#include "core/config/app_config.h"
#include "core/di/app_environment.h"
#include "core/di/service_locator.h"
#include "core/localization/app_localization.h"
#include "core/platform/diagnostics_export.h"
#include "core/platform/platform_services.h"
#include "core/platform/start_at_login_setting.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QQmlEngine;
class QWindow;

namespace corvane {

class AppScopes;
class AwayNotifications;
class ConnectionStatusFeed;
class ConnectionSummaryFeed;
class ScreenBlocs;
class UpdatePrompt;

// The window the host made for the app library: it shows the root view once start-up is done.
class RootViewHost {
public:
    virtual ~RootViewHost() = default;
    virtual QQmlEngine &engine() = 0;
    virtual void showRootView(const QUrl &source, const QVariantMap &initialProperties) = 0;
    // The window the root view is in, once there is one; null for a host without one.
    virtual QWindow *window() { return nullptr; }
};

// The app library's start-up and everything it keeps alive for the application's life.
class AppMain : public QObject {
    Q_OBJECT

public:
    static QUrl rootViewUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Client/App.qml")); }

    AppMain(RootViewHost &host, AppConfig config, PlatformServices platform, TimerSource &timers,
            QObject *parent = nullptr);
    ~AppMain() override;

    // The development entry point: runs mainCommon() and ends the application when start-up fails.
    QCoro::Task<> main();
    QCoro::Task<> mainCommon();

    ServiceLocator &locator() { return m_locator; }
    // What the signed-in page shows of the connection, for the status area and the diagnostics; from
    // construction on, signed out until a page says otherwise.
    const ConnectionSummaryFeed &connection() const { return *m_connection; }
    // An error pop-up in the window for what the host reports (a refused start at login, a diagnostics
    // file that cannot be written); logged when the window cannot show it.
    void showError(const QString &message, const QString &failedStep);
    // The "Start at login" choice and "Save diagnostics…" the views offer, handed to the engine from
    // construction on; the host attaches what the platform provides.
    StartAtLoginSetting &startAtLogin() { return m_startAtLogin; }
    DiagnosticsExport &diagnostics() { return m_diagnostics; }
    AppLocalization &localization() { return m_localization; }
    std::shared_ptr<AppScopes> scopes() const { return m_scopes; }

Q_SIGNALS:
    void startupFinished();
    void startupFailed(const QString &message);

private:
    void initViewToolkit();
    QCoro::Task<> initLocalization();
    QCoro::Task<> setWindowSize();
    QCoro::Task<> setUpdate();
    void runApp();
    void tellWhileAway();

    RootViewHost &m_host;
    ServiceLocator m_locator;
    AppEnvironment m_env;
    AppLocalization m_localization;
    StartAtLoginSetting m_startAtLogin{nullptr};
    DiagnosticsExport m_diagnostics{nullptr};
    std::shared_ptr<AppScopes> m_scopes;
    std::shared_ptr<AwayNotifications> m_away;
    UpdatePrompt *m_updatePrompt = nullptr;
    ConnectionStatusFeed *m_statusFeed;
    ConnectionSummaryFeed *m_connection;
    ScreenBlocs *m_screens = nullptr;
};

} // namespace corvane
