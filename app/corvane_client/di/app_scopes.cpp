/*
 * Maps each scope kind to the registrations and follow-up work that AppScopes runs when that scope
 * is pushed on the service locator. pushScope finds the record for a kind, pushes a named locator
 * scope, runs the record's onPush so its registrations land in that scope, then waits in the
 * background for every service to become ready before running onReady, unless the scope was popped
 * meanwhile. initDI builds two records: pre-auth with registrations only, and auth with
 * registrations plus navigation to the signed-in zone. It then registers AppScopes itself and
 * calls pushPreAuth.
 */
#include "app_scopes.h"

#include "core/di/service_locator.h"
#include "core/logging/log_categories.h"
#include "corvane_client/di/app_environment.h"
#include "corvane_client/di/di_groups.h"
#include "features/navigation/app_router.h"
#include "features/navigation/navigation_di.h"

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
    // shared_from_this requires that a shared_ptr already owns this object, which is why initDI
    // calls this only after make_shared.
    m_locator.registerSingleton<AppScopes>(shared_from_this());
}

void AppScopes::pushScope(AppScopeType type) {
    const auto record = std::find_if(m_scopes.begin(), m_scopes.end(),
                                     [type](const AppScope &scope) { return scope.type == type; });
    if (record == m_scopes.end())
        throw ScopeError(QStringLiteral("Scope not found"));
    m_locator.pushScope(scopeName(type));
    // Taken straight after the push, this id names the new scope, so runWhenReady can later tell
    // whether that same scope is still there.
    const quint64 scopeId = m_locator.currentScopeId();
    qCInfo(lcDi, "Scope %s pushed", qUtf8Printable(scopeName(type)));
    if (record->onPush)
        record->onPush();
    runWhenReady(QPointer<ServiceLocator>(&m_locator), scopeId, record->onReady);
}

QCoro::Task<> AppScopes::popScope() {
    // Read before popping, since afterwards the current name is the parent scope's.
    const QString name = m_locator.currentScopeName();
    co_await m_locator.popScope();
    qCInfo(lcDi, "Scope %s popped", qUtf8Printable(name));
}

QCoro::Task<> AppScopes::whenScopeReady() {
    return m_locator.whenAllReady();
}

QCoro::Task<> AppScopes::runWhenReady(QPointer<ServiceLocator> locator, quint64 scopeId,
                                      std::function<void()> onReady) {
    try {
        co_await locator->whenAllReady();
    } catch (const StreamClosedError &) {
        co_return; // the locator went away first
    }
    // A scope popped before it became ready must not act any more.
    if (!locator || !locator->hasScope(scopeId))
        co_return;
    qCDebug(lcDi, "Scope %s is ready", qUtf8Printable(locator->currentScopeName()));
    if (onReady)
        onReady();
}

void pushPreAuthScope(const AppEnvironment &env) {
    CoreDI().setupPreAuth(env);
    NavigationDI().setup(env);
    DataDI().setupPreAuth(env);
}

void pushAuthScope(const AppEnvironment &env) {
    CoreDI().setupPostAuth(env);
    DataDI().setupPostAuth(env);
}

// Both lambdas capture env and locator by reference, so env must outlive the returned AppScopes.
std::shared_ptr<AppScopes> initDI(AppEnvironment &env) {
    ServiceLocator &locator = env.locator;
    auto scopes = std::make_shared<AppScopes>(
        locator, std::vector<AppScope>{
                     {AppScopeType::preAuth, [&env] { pushPreAuthScope(env); }, {}},
                     {AppScopeType::auth, [&env] { pushAuthScope(env); },
                      [&locator] {
                          auto router = locator.get<AppRouter>();
                          AuthNavigation::goToAuthZone(*router);
                      }},
                 });
    scopes->initDI();
    scopes->pushPreAuth();
    return scopes;
}

} // namespace corvane
