/*
 * Reads the application's information asynchronously and gives QML a promise-like PendingAppInfo
 * for each call. getAppInfo makes the pending object under JavaScript ownership and starts a
 * detached coroutine that settles it. Callbacks given to then before settling are queued, and
 * later ones run at once. Only the first resolve or reject counts.
 */
#include "package_info_manager.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace corvane {

namespace {
// A free function: the pending reading may go (its view went) before the platform answers.
QCoro::Task<> readAppInfo(std::shared_ptr<AppInfoService> service, QPointer<PendingAppInfo> pending) {
    try {
        const AppInfo info = co_await service->appInfo();
        if (pending)
            pending->resolve(info);
    } catch (const std::exception &error) {
        // A failure is both logged and passed to the view's error callback as the exception's
        // message.
        qCWarning(lcPlatform, "The application information could not be read: %s", error.what());
        if (pending)
            pending->reject(QString::fromUtf8(error.what()));
    }
}
} // namespace

void PendingAppInfo::then(const QJSValue &onValue, const QJSValue &onError) {
    if (m_state == State::Pending)
        m_waiting.append({onValue, onError});
    else
        deliver(onValue, onError);
}

void PendingAppInfo::resolve(const AppInfo &info) {
    // Once settled, later resolves and rejects are ignored, so the first outcome is the only one
    // delivered.
    if (isSettled())
        return;
    m_state = State::Value;
    m_value = {{QStringLiteral("appName"), info.appName},
               {QStringLiteral("version"), info.version},
               {QStringLiteral("buildNumber"), info.buildNumber}};
    // The queue is emptied before delivering, so a callback that calls then again is served at
    // once from the settled state instead of being queued.
    for (const auto &[onValue, onError] : std::exchange(m_waiting, {}))
        deliver(onValue, onError);
    Q_EMIT settledChanged();
}

void PendingAppInfo::reject(const QString &reason) {
    if (isSettled())
        return;
    m_state = State::Error;
    m_reason = reason;
    for (const auto &[onValue, onError] : std::exchange(m_waiting, {}))
        deliver(onValue, onError);
    Q_EMIT settledChanged();
}

void PendingAppInfo::deliver(QJSValue onValue, QJSValue onError) {
    QJSEngine *engine = qjsEngine(this);
    // Without an engine tied to this object, the value callback gets an undefined argument;
    // callbacks that are not functions are skipped.
    if (m_state == State::Value && onValue.isCallable())
        onValue.call({engine ? engine->toScriptValue(m_value) : QJSValue()});
    else if (m_state == State::Error && onError.isCallable())
        onError.call({QJSValue(m_reason)});
}

PackageInfoManager::PackageInfoManager(std::shared_ptr<AppInfoService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service)) {}

PendingAppInfo *PackageInfoManager::getAppInfo() {
    auto *pending = new PendingAppInfo();
    QQmlEngine::setObjectOwnership(pending, QQmlEngine::JavaScriptOwnership);
    // Without a service the object is rejected before it is returned, so any then the view calls
    // afterwards gets the error at once.
    if (!m_service) {
        qCWarning(lcPlatform, "No application information service");
        pending->reject(QStringLiteral("No application information service"));
        return pending;
    }
    runDetached(readAppInfo(m_service, pending), lcPlatform(),
                QStringLiteral("Reading the application information"));
    return pending;
}

} // namespace corvane
