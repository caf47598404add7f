/*
 * Bridges the platform's start-at-login service to QML. attach and detach swap the service and the
 * decisions store; isEnabled asks the service live; setEnabled and applyFirstRunDefault change the
 * service's state and record in the store that a decision exists. That recorded key is what keeps
 * the first-run default from overruling a later choice, and it is written detached, so no call
 * waits for the store.
 */
#include "core/platform/start_at_login_setting.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"
#include "core/platform/key_value_store.h"
#include "core/platform/start_at_login_service.h"
#include "core/utils/engine_handover.h"

namespace corvane {

StartAtLoginSetting *StartAtLoginSetting::create(QQmlEngine *, QJSEngine *engine) {
    return handedToEngineOrUnattached<StartAtLoginSetting>(engine);
}

StartAtLoginSetting::StartAtLoginSetting(QObject *parent) : QObject(parent) {}

StartAtLoginSetting::~StartAtLoginSetting() = default;

void StartAtLoginSetting::attach(std::shared_ptr<StartAtLoginService> service,
                                 std::shared_ptr<KeyValueStore> decisions) {
    m_service = std::move(service);
    m_decisions = std::move(decisions);
    // Both signals fire, because whether the entry is offered and what it shows both depend on the
    // service.
    Q_EMIT offerChanged();
    Q_EMIT changed();
}

void StartAtLoginSetting::detach() {
    m_service.reset();
    m_decisions.reset();
    Q_EMIT offerChanged();
    Q_EMIT changed();
}

void StartAtLoginSetting::setShownInStatusArea(bool shown) {
    // An unchanged value sends no signal, so the menu's entries are not rebuilt for nothing.
    if (m_shownInStatusArea == shown)
        return;
    m_shownInStatusArea = shown;
    Q_EMIT offerChanged();
}

bool StartAtLoginSetting::isEnabled() const {
    // Without a service, the choice reads as off.
    return m_service && m_service->isEnabled();
}

bool StartAtLoginSetting::applyFirstRunDefault() {
    if (!m_service || !m_decisions)
        return false;
    try {
        // Any recorded decision, on or off, means the default was already applied or the user
        // chose, so nothing is changed.
        if (m_decisions->readAll().contains(QLatin1String(kDecidedKey)))
            return false;
    } catch (const std::exception &error) {
        // An earlier choice may be in there: better to leave start at login as it is than to undo it.
        qCWarning(lcPlatform, "Start at login is left as it is: %s", error.what());
        return false;
    }
    try {
        m_service->setEnabled(true);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform, "Start at login could not be turned on: %s", error.what());
        return false;
    }
    qCInfo(lcPlatform, "Start at login turned on: the client runs for the first time");
    // It is recorded only after the service accepted, so a failed attempt is tried again on the
    // next run.
    recordDecision();
    Q_EMIT changed();
    return true;
}

bool StartAtLoginSetting::setEnabled(bool enabled) {
    if (!m_service)
        return false;
    bool done = true;
    try {
        m_service->setEnabled(enabled);
        // This is skipped when the service throws, so a decision is recorded only for a state the
        // platform took.
        recordDecision();
    } catch (const std::exception &error) {
        done = false;
        const QString message = QString::fromUtf8(error.what());
        qCWarning(lcPlatform, "Start at login could not be turned %s: %s", enabled ? "on" : "off",
                  qUtf8Printable(message));
        Q_EMIT failed(message);
    }
    // Also after a failure: a view that showed the click goes back to the real state.
    Q_EMIT changed();
    return done;
}

void StartAtLoginSetting::refresh() {
    Q_EMIT changed();
}

void StartAtLoginSetting::recordDecision() {
    if (m_decisions)
        runDetached(m_decisions->write(QString::fromLatin1(kDecidedKey), true), lcPlatform(),
                    QStringLiteral("Recording the start-at-login choice"));
}

} // namespace corvane
