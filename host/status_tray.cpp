#include "host/status_tray.h"

#include "app_theme/app_theme.h"
#include "core/logging/log_categories.h"
#include "core/platform/start_at_login_setting.h"
#include "corvane_client/connection_summary.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#ifndef Q_OS_MACOS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#endif

namespace corvane::host {

namespace {

QString toolTipOf(const QString &status, const QString &ip) {
    QString text = QCoreApplication::applicationName() + QLatin1Char('\n') + status;
    if (!ip.isEmpty())
        text += QLatin1Char('\n') + qtTrId("tray.ip").arg(ip);
    return text;
}

} // namespace

TrayPresentation trayPresentationOf(const ConnectionSummary &connection) {
    // The General tab's own rule, so that the icon and the tab never disagree.
    switch (connection.state) {
    case ConnectionState::signedOut:
        return {.state = TrayConnectionState::offline,
                .color = connection.color,
                .toolTip = toolTipOf(qtTrId("tray.signedOut"), {})};
    case ConnectionState::connecting:
    case ConnectionState::connected:
    case ConnectionState::offline:
        break;
    }
    const TrayConnectionState state =
        connection.state == ConnectionState::connected    ? TrayConnectionState::connected
        : connection.state == ConnectionState::connecting ? TrayConnectionState::connecting
                                                          : TrayConnectionState::offline;
    return {.state = state,
            .color = connection.color,
            .toolTip = toolTipOf(qtTrId(qPrintable(connection.statusKey)), connection.ip)};
}

QIcon trayIconOf(TrayConnectionState state, const QColor &color) {
    const QColor disc = theme::AppTheme::sharedThemeInUse()->colors()->primary();
    QIcon icon;
    for (const int size : {16, 22, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Thicker than the General tab's ring (20 of 280), to be seen at menu-bar size, yet leaving the
        // symbol room.
        const qreal ring = std::max<qreal>(2.0, size * 0.13);
        const QRectF box = QRectF(0, 0, size, size)
                               .adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
        // The disc reaches the ring's outer edge, so that a broken ring still makes a round picture.
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(box.adjusted(-ring / 2, -ring / 2, ring / 2, ring / 2));
        QPen ringPen(color, ring);
        if (state == TrayConnectionState::connecting) {
            // Two arcs with wide gaps at the upper right and lower left, as a spinner's.
            ringPen.setCapStyle(Qt::FlatCap);
            painter.setPen(ringPen);
            painter.setBrush(Qt::NoBrush);
            // In sixteenths of a degree, counter-clockwise from three o'clock.
            painter.drawArc(box, 90 * 16, 130 * 16);
            painter.drawArc(box, 270 * 16, 130 * 16);
        } else {
            painter.setPen(ringPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box);
            // The symbol fills most of the disc inside the ring, with strokes that still read at 16 px.
            const QPointF centre(size / 2.0, size / 2.0);
            const qreal room = size / 2.0 - ring - 0.5;
            QPen symbol(color, std::max<qreal>(2.0, size * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(symbol);
            if (state == TrayConnectionState::connected) {
                const QPointF check[] = {centre + QPointF(-0.6, 0.02) * room,
                                         centre + QPointF(-0.17, 0.45) * room,
                                         centre + QPointF(0.6, -0.42) * room};
                painter.drawPolyline(check, 3);
            } else {
                const qreal arm = 0.48 * room;
                painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
                painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
            }
        }
        // A picture still painted on would be copied by the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

StatusTray::StatusTray(const ConnectionSummaryFeed &connection, Availability available, QObject *parent)
    : QObject(parent), m_connection(connection), m_available(std::move(available)) {
    if (m_available) {
        if (m_available())
            createIcon();
        return;
    }
    m_available = [] {
        return QSystemTrayIcon::isSystemTrayAvailable();
    };
#ifndef Q_OS_MACOS
    // Once asked, Qt keeps its answer about the D-Bus status area for the rest of the run: while the
    // panel has not put one up yet, it is not asked, but watched for. A desktop with only the older
    // X11 kind of status area is asked for after a while.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        !bus.interface()->isServiceRegistered(QLatin1String(kStatusAreaService))) {
        watchForStatusArea();
        QTimer::singleShot(kLateStatusAreaWait, this, [this] {
            if (m_icon)
                return;
            m_statusAreaWatch.reset();
            tryLateStatusArea(1);
        });
        return;
    }
#endif
    if (m_available())
        createIcon();
}

// At login the client often starts before the panel has put up its status area: it is watched for, and
// the icon moves in when it comes.
void StatusTray::watchForStatusArea() {
#ifndef Q_OS_MACOS
    m_statusAreaWatch = std::make_unique<QDBusServiceWatcher>(QLatin1String(kStatusAreaService),
                                                              QDBusConnection::sessionBus(),
                                                              QDBusServiceWatcher::WatchForRegistration);
    connect(m_statusAreaWatch.get(), &QDBusServiceWatcher::serviceRegistered, this,
            [this] { tryLateStatusArea(10); });
#endif
}

// The watcher's name comes first and the panel registers as its host a moment later: asked a few times.
void StatusTray::tryLateStatusArea(int attemptsLeft) {
    if (m_icon)
        return;
    if (m_available()) {
        qCInfo(lcPlatform, "A status area has appeared: the icon moves into it");
        m_statusAreaWatch.reset();
        createIcon();
        if (m_offeredStartAtLogin)
            offerStartAtLogin(*m_offeredStartAtLogin);
        Q_EMIT appeared();
        return;
    }
    if (attemptsLeft > 1)
        QTimer::singleShot(500, this, [this, attemptsLeft] { tryLateStatusArea(attemptsLeft - 1); });
}

void StatusTray::createIcon() {
    m_menu = std::make_unique<QMenu>();
    m_showAction = m_menu->addAction(QString());
    m_quitAction = m_menu->addAction(QString());
    QObject::connect(m_showAction, &QAction::triggered, this, &StatusTray::showWindowRequested);
    QObject::connect(m_quitAction, &QAction::triggered, this, &StatusTray::quitRequested);
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setContextMenu(m_menu.get());
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                             Q_EMIT showWindowRequested();
                     });
    QObject::connect(&m_connection, &ConnectionSummaryFeed::changed, this, &StatusTray::update);
    // The texts arrive once the application has loaded its language, after the icon is up.
    QCoreApplication::instance()->installEventFilter(this);
    retranslate();
    m_icon->show();
}

void StatusTray::offerStartAtLogin(StartAtLoginSetting &setting) {
    // Kept for a status area that comes later.
    m_offeredStartAtLogin = &setting;
    if (!m_icon || !setting.isAvailable() || m_startAtLoginAction)
        return;
    m_startAtLoginAction = new QAction(m_menu.get());
    m_startAtLoginAction->setCheckable(true);
    m_startAtLoginAction->setText(qtTrId("menuItems.startAtLogin"));
    m_menu->insertAction(m_quitAction, m_startAtLoginAction);
    const auto follow = [this, &setting] {
        m_startAtLoginAction->setChecked(setting.isEnabled());
    };
    follow();
    QObject::connect(&setting, &StartAtLoginSetting::changed, m_startAtLoginAction, follow);
    QObject::connect(m_startAtLoginAction, &QAction::triggered, &setting, &StartAtLoginSetting::setEnabled);
    QObject::connect(&setting, &StartAtLoginSetting::failed, this, [this](const QString &message) {
        m_icon->showMessage(qtTrId("tray.startAtLoginFailed"), message, QSystemTrayIcon::Warning);
    });
    // The desktop's own settings may have changed it since the menu last opened.
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, &setting, &StartAtLoginSetting::refresh);
    m_startAtLogin = &setting;
    setting.setShownInStatusArea(true);
}

bool StatusTray::eventFilter(QObject *watched, QEvent *event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::eventFilter(watched, event);
}

void StatusTray::retranslate() {
    m_showAction->setText(qtTrId("tray.show"));
    m_quitAction->setText(qtTrId("tray.quit"));
    if (m_startAtLoginAction)
        m_startAtLoginAction->setText(qtTrId("menuItems.startAtLogin"));
    m_presentation = {};
    update();
}

StatusTray::~StatusTray() {
    // The window's menu takes the entry over.
    if (m_startAtLogin)
        m_startAtLogin->setShownInStatusArea(false);
    if (m_icon)
        m_icon->hide();
}

QIcon StatusTray::iconOf(TrayConnectionState state, const QColor &color) {
    // The icon's pictures go into the application's picture cache under their own keys when the status
    // area reads them: a picture drawn again for a state and colour shown before would be kept a second
    // time, up to the cache's 10 MB, so each is drawn once.
    const quint64 key = (quint64(state) << 32) | color.rgba();
    auto drawn = m_icons.constFind(key);
    if (drawn == m_icons.cend())
        drawn = m_icons.insert(key, trayIconOf(state, color));
    return *drawn;
}

void StatusTray::update() {
    const TrayPresentation next = trayPresentationOf(m_connection.summary());
    if (next == m_presentation)
        return;
    // A new picture makes the status area read all its sizes again: set only when the state or the
    // colour changes, not for every new address in the tool tip, which the server may send every second.
    if (next.state != m_presentation.state || next.color != m_presentation.color)
        m_icon->setIcon(iconOf(next.state, next.color));
    if (next.toolTip != m_presentation.toolTip)
        m_icon->setToolTip(next.toolTip);
    m_presentation = next;
}

} // namespace corvane::host
