#include "host/status_tray.h"

#include "app_theme/app_theme.h"
#include "corvane_client/start_at_login_setting.h"
#include "features/general/connection_data_view_mapper.h"
#include "features/home/connection_status_feed.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace corvane::host {

namespace {

QString toolTipOf(const QString &status, const QVariant &ip) {
    QString text = QCoreApplication::applicationName() + QLatin1Char('\n') + status;
    if (ip.isValid() && !ip.isNull())
        text += QLatin1Char('\n') + qtTrId("tray.ip").arg(ip.toString());
    return text;
}

} // namespace

TrayPresentation trayPresentationOf(const ConnectionDataView &view, bool signedIn) {
    const auto *colors = theme::AppTheme::sharedThemeInUse()->colors();
    if (!signedIn)
        return {.state = TrayConnectionState::offline,
                .color = colors->error(),
                .toolTip = toolTipOf(qtTrId("tray.signedOut"), {})};
    if (!view.isValid())
        return {.state = TrayConnectionState::connecting,
                .color = colors->pending(),
                .toolTip = toolTipOf(qtTrId("generalScreen.connectingToTheServer"), {})};
    const QString key = view.statusKey();
    TrayConnectionState state = TrayConnectionState::connected;
    if (key == QLatin1String("generalScreen.internetConnectionNone") ||
        key == QLatin1String("generalScreen.noServerConnection"))
        state = TrayConnectionState::offline;
    else if (key == QLatin1String("generalScreen.connectingToTheServer"))
        state = TrayConnectionState::connecting;
    return {.state = state,
            .color = view.ringColorIn(colors),
            .toolTip = toolTipOf(qtTrId(qPrintable(key)), view.ip())};
}

QIcon trayIconOf(const QColor &color) {
    QIcon icon;
    for (const int size : {16, 22, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ring's share of the diameter follows the General tab's (20 of 280), but never thinner
        // than can be seen at menu-bar size.
        const qreal ring = std::max<qreal>(2.0, size * 0.16);
        const QRectF box = QRectF(0, 0, size, size)
                               .adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
        painter.setPen(QPen(color, ring));
        painter.setBrush(Qt::white);
        painter.drawEllipse(box);
        // A picture still painted on would be copied by the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

StatusTray::StatusTray(ConnectionStatusFeed &feed, Availability available, QObject *parent)
    : QObject(parent), m_feed(feed) {
    const bool hasTray = available ? available() : QSystemTrayIcon::isSystemTrayAvailable();
    if (!hasTray)
        return;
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
    QObject::connect(&m_feed, &ConnectionStatusFeed::viewChanged, this, &StatusTray::update);
    // The texts arrive once the application has loaded its language, after the icon is up.
    QCoreApplication::instance()->installEventFilter(this);
    retranslate();
    m_icon->show();
}

void StatusTray::offerStartAtLogin(StartAtLoginSetting &setting) {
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

QIcon StatusTray::iconOf(const QColor &color) {
    // The icon's pictures go into the application's picture cache under their own keys when the status
    // area reads them: a picture drawn again for a colour shown before would be kept a second time, up
    // to the cache's 10 MB, so each colour is drawn once.
    auto drawn = m_icons.constFind(color.rgba());
    if (drawn == m_icons.cend())
        drawn = m_icons.insert(color.rgba(), trayIconOf(color));
    return *drawn;
}

void StatusTray::update() {
    const TrayPresentation next = trayPresentationOf(m_feed.view(), m_feed.signedIn());
    if (next == m_presentation)
        return;
    // A new picture makes the status area read all its sizes again: drawn only when the colour changes,
    // not for every new address in the tool tip, which the server may send every second.
    if (next.color != m_presentation.color)
        m_icon->setIcon(iconOf(next.color));
    if (next.toolTip != m_presentation.toolTip)
        m_icon->setToolTip(next.toolTip);
    m_presentation = next;
}

} // namespace corvane::host
