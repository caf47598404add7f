#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace corvane {
struct ConnectionSummary;
class ConnectionSummaryFeed;
class StartAtLoginSetting;
} // namespace corvane

namespace corvane::host {

enum class TrayConnectionState { offline, connecting, connected };

// How the menu-bar icon shows one reading of the connection.
struct TrayPresentation {
    TrayConnectionState state = TrayConnectionState::offline;
    // The General tab's ring colour for the same reading.
    QColor color;
    QString toolTip;

    bool operator==(const TrayPresentation &) const = default;
};

// The rule, apart from any icon: signed out or without network or server is offline, an attempt
// under way (or no record yet) is connecting, anything else is connected.
TrayPresentation trayPresentationOf(const ConnectionSummary &connection);

// A ring in `color` around a white disc, like the General tab's indicator, at the usual tray sizes. The
// state has a shape of its own, in the same colour, for those who cannot tell the colours apart: a check
// inside a whole ring when connected, a ring broken into two arcs while connecting, a cross when offline.
QIcon trayIconOf(TrayConnectionState state, const QColor &color);

// The icon in the desktop's status area while the client runs, with a menu to show the window, turn
// start at login on and off, and quit. Where the desktop has no status area it makes nothing and stays
// quiet.
class StatusTray final : public QObject {
    Q_OBJECT

public:
    using Availability = std::function<bool()>;
    // The desktop's status area on the session bus.
    static constexpr const char *kStatusAreaService = "org.kde.StatusNotifierWatcher";
    // How long a start without one waits for it before asking for the older X11 kind.
    static constexpr std::chrono::seconds kLateStatusAreaWait{30};

    // `available` defaults to asking the platform.
    explicit StatusTray(const ConnectionSummaryFeed &connection, Availability available = {},
                        QObject *parent = nullptr);
    ~StatusTray() override;

    // Null where there is no status area.
    QSystemTrayIcon *icon() const { return m_icon.get(); }
    const TrayPresentation &presentation() const { return m_presentation; }

    // Adds the checkable "Start at login" entry, between showing the window and quitting, when there is
    // a status area and the setting has a service; the window's menu then leaves it out.
    void offerStartAtLogin(StartAtLoginSetting &setting);
    // Null until offered.
    QAction *startAtLoginAction() const { return m_startAtLoginAction; }

Q_SIGNALS:
    void showWindowRequested();
    void quitRequested();
    // A status area that was not there at start has appeared, and the icon is in it now.
    void appeared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createIcon();
    void watchForStatusArea();
    void tryLateStatusArea(int attemptsLeft);
    void update();
    void retranslate();
    QIcon iconOf(TrayConnectionState state, const QColor &color);

    const ConnectionSummaryFeed &m_connection;
    Availability m_available;
    std::unique_ptr<QDBusServiceWatcher> m_statusAreaWatch;
    TrayPresentation m_presentation;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_showAction = nullptr;
    QAction *m_startAtLoginAction = nullptr;
    QPointer<StartAtLoginSetting> m_startAtLogin;
    QPointer<StartAtLoginSetting> m_offeredStartAtLogin;
    QAction *m_quitAction = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QHash<quint64, QIcon> m_icons;
};

} // namespace corvane::host
