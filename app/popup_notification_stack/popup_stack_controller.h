#pragma once

#include "popup_notification_stack/animated_list_model.h"
#include "popup_notification_stack/stack_clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <chrono>

namespace corvane::popups {

// DismissElementVerticalClipper: for a list of width w and height h, nothing shows above, below or
// to the right of it, and up to one list width may show to its left.
QRectF dismissClipRect(double width, double height);

// The state of a notification stack: its entries, one pausable 3-second timer per entry, and
// whether the panel is in view. Views drive it; timers run on the clock its owner gives it.
class PopupStackController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::popups::AnimatedListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(corvane::popups::StackClock *clock READ clock WRITE setClock NOTIFY clockChanged FINAL)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY panelShownChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    static constexpr std::chrono::milliseconds displayTime{3000};

    explicit PopupStackController(QObject *parent = nullptr);

    AnimatedListModel *model() { return &m_model; }
    StackClock *clock() const;
    void setClock(StackClock *clock);
    bool panelShown() const { return m_panelShown; }
    int count() const { return m_model.count(); }

    // Adds at the top and starts its timer; the UUID of the new entry.
    Q_INVOKABLE QString addItem(const QVariant &notification);
    // The removed notification, or undefined when no entry has that UUID.
    Q_INVOKABLE QVariant removeItem(const QString &uuid, bool isInstantRemoval = false);
    Q_INVOKABLE void pauseItemTimer(const QString &uuid);
    Q_INVOKABLE void startItemTimer(const QString &uuid);
    Q_INVOKABLE void removeAll();

    Q_INVOKABLE bool hasTimer(const QString &uuid) const { return m_timers.contains(uuid); }
    Q_INVOKABLE bool isTimerRunning(const QString &uuid) const;
    // Running time left on an entry's timer in milliseconds; -1 when it has none.
    Q_INVOKABLE int timerRemaining(const QString &uuid) const;
    // PopupNotificationsData.ofRequired: the nearest stack above `item`, found through the
    // "popupNotificationsData" property of an ancestor. Missing is a programming error.
    static QObject *findData(QQuickItem *item);

Q_SIGNALS:
    void clockChanged();
    void panelShownChanged();
    void countChanged();
    void itemAdded(const QString &uuid);
    void itemRemoved(const QString &uuid);

private:
    void setPanelShown(bool shown);
    void dropTimer(const QString &uuid);

    AnimatedListModel m_model;
    QPointer<StackClock> m_clock;
    QHash<QString, PausableTimer *> m_timers;
    bool m_panelShown = false;
};

// Lookup of the stack's data from any view below it.
class PopupStackLookup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QObject *ofRequired(QQuickItem *item) const;
    Q_INVOKABLE QRectF clipRect(double width, double height) const { return dismissClipRect(width, height); }
};

} // namespace corvane::popups
