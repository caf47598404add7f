#pragma once

#include "core/exceptions/corvane_error.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class ServiceLocator;

enum class AppScopeType { preAuth, auth };

struct AppScope {
    AppScopeType type;
    std::function<void()> onPush;
    std::function<void()> onReady; // optional
};

class ScopeError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// The ordered list of known scopes and the operations that push and pop them on the locator.
class AppScopes : public std::enable_shared_from_this<AppScopes> {
public:
    AppScopes(ServiceLocator &locator, std::vector<AppScope> scopes);

    // Registers this instance in the locator's base scope, below every pushed scope.
    void initDI();

    // Opens a new scope, runs the record's onPush in it and returns at once; onReady runs when every
    // service of every scope is ready, provided the scope is still on the stack then.
    void pushScope(AppScopeType type);
    QCoro::Task<> popScope();
    // Pops the top scope only when it is of `type`; false (and nothing popped) otherwise, as when an
    // earlier request popped it already.
    QCoro::Task<bool> popScope(AppScopeType type);
    QCoro::Task<> whenScopeReady();

    void pushPreAuth() { pushScope(AppScopeType::preAuth); }
    void pushAuth() { pushScope(AppScopeType::auth); }

    const std::vector<AppScope> &scopes() const { return m_scopes; }

    // Told when a pushed scope cannot become ready because one of its services could not be built; the
    // argument names that service and why. The failure is logged either way.
    void setFailureHandler(std::function<void(const QString &)> handler) { m_onFailure = std::move(handler); }

private:
    static QCoro::Task<> runWhenReady(QPointer<ServiceLocator> locator, quint64 scopeId, QString name,
                                      std::function<void()> onReady,
                                      std::function<void(const QString &)> onFailure);

    ServiceLocator &m_locator;
    std::vector<AppScope> m_scopes;
    std::function<void(const QString &)> m_onFailure;
};

QString scopeName(AppScopeType type);

} // namespace corvane
