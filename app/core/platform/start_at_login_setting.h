#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace corvane {

class KeyValueStore;
class StartAtLoginService;

// The "Start at login" choice, for the menus that offer it: the status area's, and the window's header
// where the desktop has no status area. The application keeps one and hands it to its engine; the host
// gives it the platform's service before any page exists; the views read and toggle it.
//
// Whether the user has decided is kept in a store of its own: the preferences store is emptied at
// logout, and a choice that vanished with it would be overruled by the first-run default.
class StartAtLoginSetting final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // There is a service, and no status area shows the entry.
    // Its own signal: the menu's entries are rebuilt when it changes, which a toggle must not do.
    Q_PROPERTY(bool offeredInWindow READ offeredInWindow NOTIFY offerChanged FINAL)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed FINAL)

public:
    // Set once the first-run default is applied or the user chose, whatever the choice.
    static constexpr auto kDecidedKey = "startAtLogin/decided";

    // The one handed to the engine (handToEngine); without one, a setting that offers nothing.
    static StartAtLoginSetting *create(QQmlEngine *, QJSEngine *engine);

    // No default: QML would make one of its own with it instead of asking create().
    explicit StartAtLoginSetting(QObject *parent);
    ~StartAtLoginSetting() override;

    void attach(std::shared_ptr<StartAtLoginService> service, std::shared_ptr<KeyValueStore> decisions);
    // Lets go of the service and the store while the application still runs.
    void detach();
    bool isAvailable() const { return m_service != nullptr; }

    void setShownInStatusArea(bool shown);
    bool offeredInWindow() const { return isAvailable() && !m_shownInStatusArea; }

    // Asks the platform each time, so a change made in the desktop's own settings shows too.
    bool isEnabled() const;

    // The first time the client runs, start at login is turned on and that is recorded; afterwards
    // nothing happens. True when it was turned on now. A failure is logged and tried again next run.
    bool applyFirstRunDefault();

    // The user's choice, recorded so that no later start undoes it. False when the platform refused;
    // `failed` then carries the reason and the state is as before.
    Q_INVOKABLE bool setEnabled(bool enabled);
    // The views read the state again (before a menu opens).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    // The state may have changed.
    void changed();
    void offerChanged();
    void failed(const QString &message);

private:
    void recordDecision();

    std::shared_ptr<StartAtLoginService> m_service;
    std::shared_ptr<KeyValueStore> m_decisions;
    bool m_shownInStatusArea = false;
};

} // namespace corvane
