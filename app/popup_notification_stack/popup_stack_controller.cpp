/*
 * Keeps a stack of popup notifications: each added entry goes to the top of an animated list model
 * and gets a pausable timer, keyed by its UUID, that removes it after displayTime on the
 * StackClock the owner sets. Removing an entry drops its timer, takes the row out of the model and
 * emits itemRemoved. The panel is shown when the first entry arrives and hidden when the last one
 * leaves. An entry added while no clock is set gets no timer until startItemTimer runs again with
 * a clock in place. A QML singleton finds the stack from any view by walking up the item parents.
 */
#include "popup_notification_stack/popup_stack_controller.h"

#include <QQmlEngine>
#include <QUuid>

namespace corvane::popups {

QRectF dismissClipRect(double width, double height) {
    // The rect spans x from -width to +width, so a row sliding left stays visible while a row
    // sliding right is cut at the list's edge; width 300 and height 80 give (-300, 0, 600, 80).
    return QRectF(-width, 0, 2 * width, height);
}

PopupStackController::PopupStackController(QObject *parent) : QObject(parent), m_model(this) {
    // Forwarding the model's signal lets the count property notify on every insert or removal,
    // whichever method caused it.
    connect(&m_model, &AnimatedListModel::countChanged, this, &PopupStackController::countChanged);
}

StackClock *PopupStackController::clock() const {
    return m_clock.data();
}

void PopupStackController::setClock(StackClock *clock) {
    if (m_clock == clock)
        return;
    // Each PausableTimer holds a reference to the clock it was built with, so only timers created
    // after this point use the new clock.
    if (!m_timers.isEmpty())
        qWarning("A notification stack changed its clock while timers run; they keep the old one");
    m_clock = clock;
    Q_EMIT clockChanged();
}

void PopupStackController::setPanelShown(bool shown) {
    if (m_panelShown == shown)
        return;
    m_panelShown = shown;
    Q_EMIT panelShownChanged();
}

QString PopupStackController::addItem(const QVariant &notification) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This must be read before the insert; it decides both the row animation and whether the panel
    // is shown.
    const bool wasEmpty = m_model.isEmpty();
    // The first row needs no animation of its own: the whole panel slides in.
    m_model.insert(0, AnimatedListItemModel{uuid, notification}, !wasEmpty);
    // The timer starts after the insert because startItemTimer ignores UUIDs that the model does
    // not hold.
    startItemTimer(uuid);
    if (wasEmpty)
        setPanelShown(true);
    Q_EMIT itemAdded(uuid);
    return uuid;
}

void PopupStackController::dropTimer(const QString &uuid) {
    // take() removes the entry from the hash, so hasTimer and timerRemaining treat the entry as
    // having no timer from now on.
    if (PausableTimer *timer = m_timers.take(uuid)) {
        timer->cancel();
        // It may be the one firing right now.
        timer->deleteLater();
    }
}

QVariant PopupStackController::removeItem(const QString &uuid, bool isInstantRemoval) {
    dropTimer(uuid);
    // The panel hides only when the one remaining row has this UUID, so removing an unknown UUID
    // from a one-row stack leaves it shown.
    if (m_model.count() == 1 && m_model.at(0).uuid == uuid)
        setPanelShown(false);
    const std::optional<QVariant> removed = m_model.removeUUID(uuid, isInstantRemoval);
    // An unknown UUID returns an invalid QVariant and emits nothing.
    if (!removed)
        return {};
    Q_EMIT itemRemoved(uuid);
    return *removed;
}

void PopupStackController::pauseItemTimer(const QString &uuid) {
    if (PausableTimer *timer = m_timers.value(uuid))
        timer->pause();
}

void PopupStackController::startItemTimer(const QString &uuid) {
    if (!m_model.where(uuid))
        return;
    // An existing timer is reused, so a paused entry resumes with its remaining time rather than a
    // fresh 3 seconds.
    PausableTimer *timer = m_timers.value(uuid);
    if (!timer) {
        if (!m_clock) {
            qWarning("A notification stack without a clock cannot time its entries; they stay until removed");
            return;
        }
        timer = new PausableTimer(
            *m_clock, displayTime, [this, uuid] { removeItem(uuid, false); }, this);
        m_timers.insert(uuid, timer);
    }
    timer->start();
}

void PopupStackController::removeAll() {
    // The keys are copied first because dropTimer removes entries from the hash while the loop
    // runs.
    const QStringList uuids = m_timers.keys();
    for (const QString &uuid : uuids)
        dropTimer(uuid);
    // The UUIDs are collected before the model is cleared so that itemRemoved can still name each
    // entry afterwards.
    QStringList removed;
    for (int i = 0; i < m_model.count(); ++i)
        removed.append(m_model.at(i).uuid);
    m_model.removeAll();
    setPanelShown(false);
    for (const QString &uuid : std::as_const(removed))
        Q_EMIT itemRemoved(uuid);
}

bool PopupStackController::isTimerRunning(const QString &uuid) const {
    const PausableTimer *timer = m_timers.value(uuid);
    return timer && timer->isRunning();
}

int PopupStackController::timerRemaining(const QString &uuid) const {
    const PausableTimer *timer = m_timers.value(uuid);
    return timer ? int(timer->remaining().count()) : -1;
}

QObject *PopupStackController::findData(QQuickItem *item) {
    // The search starts at the item itself, and the nearest ancestor with the property wins.
    for (QQuickItem *current = item; current; current = current->parentItem()) {
        if (QObject *data = current->property("popupNotificationsData").value<QObject *>())
            return data;
    }
    return nullptr;
}

QObject *PopupStackLookup::ofRequired(QQuickItem *item) const {
    QObject *data = PopupStackController::findData(item);
    if (!data) {
        // From QML this raises a script error; outside an engine it only warns. Either way it
        // returns null.
        if (QQmlEngine *engine = qmlEngine(this))
            engine->throwError(QStringLiteral("No PopupNotificationStack above this view"));
        else
            qWarning("No PopupNotificationStack above this view");
    }
    return data;
}

} // namespace corvane::popups
