/*
 * Manages the locator's named scopes for the application's phases. pushScope() opens a scope, runs
 * its onPush at once, and starts a detached wait that calls onReady once every service is ready.
 * popScope() closes the top scope. The wait remembers its scope id, so a scope popped or replaced
 * in the meantime stays silent.
 */
#include "app_scopes.h"

#include "core/async/detached_task.h"
#include "core/di/service_locator.h"
#include "core/logging/log_categories.h"

#include <algorithm>

namespace corvane {

QString scopeName(AppScopeType type) {
    switch (type) {
    case AppScopeType::preAuth:
        return QStringLiteral("preAuth");
    case AppScopeType::auth:
        return QStringLiteral("auth");
    }
    // Reached only for a value outside the two enumerators.
    return QStringLiteral("unknown");
}

AppScopes::AppScopes(ServiceLocator &locator, std::vector<AppScope> scopes)
    : m_locator(locator), m_scopes(std::move(scopes)) {}

void AppScopes::initDI() {
    // shared_from_this() requires this object to be owned by a std::shared_ptr already; otherwise
    // it throws.
    m_locator.registerSingleton<AppScopes>(shared_from_this());
}

void AppScopes::pushScope(AppScopeType type) {
    const auto record = std::find_if(m_scopes.begin(), m_scopes.end(),
                                     [type](const AppScope &scope) { return scope.type == type; });
    if (record == m_scopes.end())
        throw ScopeError(QStringLiteral("Scope not found"));
    m_locator.pushScope(scopeName(type));
    // The id is read right after the push, so it belongs to this scope and not to a later one.
    const quint64 scopeId = m_locator.currentScopeId();
    qCInfo(lcDi, "Scope %s pushed", qUtf8Printable(scopeName(type)));
    if (record->onPush)
        record->onPush();
    // A failing onReady (a look-up, the navigation) is logged by the owner of the detached wait.
    runDetached(runWhenReady(QPointer<ServiceLocator>(&m_locator), scopeId, scopeName(type), record->onReady,
                             m_onFailure),
                lcDi(), QStringLiteral("Readying scope ") + scopeName(type));
}

QCoro::Task<> AppScopes::popScope() {
    // The name is read before popping, because afterwards the current name is that of the scope
    // below.
    const QString name = m_locator.currentScopeName();
    co_await m_locator.popScope();
    qCInfo(lcDi, "Scope %s popped", qUtf8Printable(name));
}

QCoro::Task<bool> AppScopes::popScope(AppScopeType type) {
    // Only the top scope can be popped; asking for another one returns false and leaves the stack
    // as it is.
    if (m_locator.currentScopeName() != scopeName(type)) {
        qCInfo(lcDi, "Scope %s is not on top: nothing popped", qUtf8Printable(scopeName(type)));
        co_return false;
    }
    co_await popScope();
    co_return true;
}

QCoro::Task<> AppScopes::whenScopeReady() {
    return m_locator.whenAllReady();
}

QCoro::Task<> AppScopes::runWhenReady(QPointer<ServiceLocator> locator, quint64 scopeId, QString name,
                                      std::function<void()> onReady,
                                      std::function<void(const QString &)> onFailure) {
    // The QPointer lets the checks after the wait notice a locator that was deleted in the
    // meantime.
    try {
        co_await locator->whenAllReady();
    } catch (const StreamClosedError &) {
        co_return; // the locator went away first
    } catch (const ServiceLocatorError &error) {
        // Waits span every scope: only the top one reports, so a failure is told once.
        if (!locator || locator->currentScopeId() != scopeId)
            co_return;
        qCCritical(lcDi, "Scope %s cannot become ready: %s", qUtf8Printable(name), error.what());
        if (onFailure)
            onFailure(error.text());
        co_return;
    }
    // A scope popped before it became ready must not act any more.
    if (!locator || !locator->hasScope(scopeId))
        co_return;
    qCDebug(lcDi, "Scope %s is ready", qUtf8Printable(locator->currentScopeName()));
    if (onReady)
        onReady();
}

} // namespace corvane
