/*
 * Implements the scoped service locator. Registrations sit per scope on a stack, lookups search
 * from the top scope down, and each registration moves from Pending to Ready or Failed.
 * Asynchronous builders finish in runAsyncBuilder, and singletons with dependencies are built in
 * waves by resolvePending, which scheduleResolve defers to the event loop. Builder results, a
 * popped scope and the destructor all end in a readiness event that wakes the whenAllReady and
 * whenReady waiters, which then re-check their state. Popping a scope marks its registrations
 * dropped, so a builder that finishes late disposes its result instead of publishing it.
 */
#include "service_locator.h"

#include "core/logging/log_categories.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

namespace corvane {

namespace {
template <typename Registration>
QString failureText(const Registration &reg) {
    // Gives "<type name> could not be built: <reason>", the same text whether it is raised from a
    // lookup, a wait or buildFailure.
    return QStringLiteral("%1 could not be built: %2").arg(reg.typeName, reg.failure);
}
} // namespace

// Demangles with the C++ ABI. When demangling fails (nonzero status or null) it keeps the raw
// name, and it strips the 9-character "corvane::" prefix, so "corvane::a::B" becomes "a::B".
QString readableTypeName(std::type_index type) {
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromUtf8(demangled) : QString::fromUtf8(type.name());
    std::free(demangled);
    if (name.startsWith(QLatin1String("corvane::")))
        name.remove(0, 9);
    return name;
}

ServiceLocator::ServiceLocator(QObject *parent) : QObject(parent) {
    // The base scope takes id 1, and ids only grow, so a popped id is never reused and hasScope
    // can tell a re-pushed scope of the same name from the old one.
    m_scopes.push_back(Scope{m_nextScopeId++, QStringLiteral("base"), {}});
}

ServiceLocator::~ServiceLocator() {
    // Registrations outlive the locator through the shared pointers that running builders hold;
    // the flag makes those builders dispose their late results.
    for (auto &scope : m_scopes)
        for (auto &reg : scope.registrations)
            reg->dropped = true;
    // Ends every readiness wait here and now with StreamClosedError; a builder that was waiting for a
    // service then finds its registration dropped and publishes nothing.
    m_readiness.close();
}

void ServiceLocator::add(std::shared_ptr<Registration> reg) {
    auto &scope = m_scopes.back();
    // Duplicates are checked in the top scope only: the same type in a lower scope is allowed, and
    // the new registration shadows it.
    const bool duplicate = std::any_of(scope.registrations.begin(), scope.registrations.end(),
                                       [&](const auto &other) { return other->type == reg->type; });
    if (duplicate) {
        throw ServiceLocatorError(
            QStringLiteral("%1 is already registered in scope \"%2\"").arg(reg->typeName, scope.name));
    }
    // Singletons and factories arrive already Ready, so only builders that are still pending are
    // timed.
    if (reg->state == State::Pending)
        reg->pendingFor.start();
    scope.registrations.push_back(std::move(reg));
}

std::vector<std::shared_ptr<ServiceLocator::Registration>>
ServiceLocator::resolveDependencies(const Registration &reg,
                                    const std::vector<std::type_index> &types) const {
    std::vector<std::shared_ptr<Registration>> deps;
    deps.reserve(types.size());
    for (const auto &type : types) {
        // The dependency is fixed to the topmost registration at this moment; a later scope that
        // shadows the type does not change it.
        auto dep = findShared(type);
        if (!dep) {
            throw ServiceLocatorError(QStringLiteral("%1 depends on %2, which is not registered yet")
                                          .arg(reg.typeName, readableTypeName(type)));
        }
        // Only these two kinds pass through Pending to Ready and trigger resolvePending, so a
        // plain singleton or factory is rejected here.
        if (dep->kind != Kind::AsyncSingleton && dep->kind != Kind::SingletonWithDependencies) {
            throw ServiceLocatorError(
                QStringLiteral("%1 depends on %2, which is neither an asynchronous singleton nor a singleton "
                               "with dependencies")
                    .arg(reg.typeName, dep->typeName));
        }
        deps.push_back(std::move(dep));
    }
    return deps;
}

const ServiceLocator::Registration *ServiceLocator::find(std::type_index type) const {
    return findShared(type).get();
}

std::shared_ptr<ServiceLocator::Registration> ServiceLocator::findShared(std::type_index type) const {
    // From the top scope down, the first match wins, which is how an upper scope shadows a lower
    // one.
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
        for (const auto &reg : scope->registrations) {
            if (reg->type == type)
                return reg;
        }
    }
    return nullptr;
}

std::shared_ptr<void> ServiceLocator::lookup(std::type_index type) const {
    const Registration *reg = find(type);
    if (!reg) {
        throw ServiceLocatorError(
            QStringLiteral("%1 is not registered in any scope").arg(readableTypeName(type)));
    }
    switch (reg->state) {
    case State::Pending:
        throw ServiceLocatorError(
            QStringLiteral("%1 is not ready yet: wait for its scope to be ready before looking it up")
                .arg(reg->typeName));
    case State::Failed:
        throw ServiceLocatorError(failureText(*reg));
    case State::Ready:
        break;
    }
    // A factory builds a new instance on every lookup; nothing is cached, and popScope never
    // disposes one.
    if (reg->kind == Kind::Factory) {
        auto instance = reg->build();
        if (!instance)
            throw ServiceLocatorError(
                QStringLiteral("The factory of %1 returned nothing").arg(reg->typeName));
        return instance;
    }
    return reg->instance;
}

void ServiceLocator::pushScope(const QString &name) {
    m_scopes.push_back(Scope{m_nextScopeId++, name, {}});
}

QCoro::Task<> ServiceLocator::popScope() {
    if (m_scopes.size() <= 1)
        throw ServiceLocatorError(QStringLiteral("The base scope cannot be popped"));
    // Take the scope off the stack first so nothing can register into or look up from it meanwhile.
    Scope scope = std::move(m_scopes.back());
    m_scopes.pop_back();
    // Last registered first, so later registrations are disposed before the earlier ones they may
    // have been built from.
    for (auto reg = scope.registrations.rbegin(); reg != scope.registrations.rend(); ++reg) {
        (*reg)->dropped = true;
        // Registrations that are still pending have no instance yet; their builder's result is
        // handled by the dropped path in runAsyncBuilder.
        if ((*reg)->dispose && (*reg)->instance && (*reg)->kind != Kind::Factory) {
            try {
                (*reg)->dispose((*reg)->instance);
            } catch (const std::exception &error) {
                // The failure is only logged, and the remaining registrations are still disposed.
                qCWarning(lcDi, "Disposing %s failed: %s", qUtf8Printable((*reg)->typeName), error.what());
            }
        }
        (*reg)->instance.reset();
    }
    // Waiters re-check, because a pending or failed registration in the popped scope no longer
    // blocks allReady.
    notifyReadiness();
    co_return;
}

QString ServiceLocator::currentScopeName() const {
    return m_scopes.back().name;
}

quint64 ServiceLocator::currentScopeId() const {
    return m_scopes.back().id;
}

bool ServiceLocator::hasScope(quint64 id) const {
    return std::any_of(m_scopes.begin(), m_scopes.end(), [id](const Scope &scope) { return scope.id == id; });
}

// Plain singletons and factories are always Ready, so in practice only the built kinds can make
// this false; a failed one keeps it false until its scope is popped.
bool ServiceLocator::allReady() const {
    for (const auto &scope : m_scopes) {
        for (const auto &reg : scope.registrations) {
            if (reg->state != State::Ready)
                return false;
        }
    }
    return true;
}

// Searches from the base scope upward, so a failure in a lower scope is reported first.
std::optional<QString> ServiceLocator::buildFailure() const {
    for (const auto &scope : m_scopes) {
        for (const auto &reg : scope.registrations) {
            if (reg->state == State::Failed)
                return failureText(*reg);
        }
    }
    return std::nullopt;
}

QStringList ServiceLocator::pendingNames() const {
    QStringList names;
    for (const auto &scope : m_scopes) {
        for (const auto &reg : scope.registrations) {
            if (reg->state == State::Pending)
                names << reg->typeName;
        }
    }
    return names;
}

void ServiceLocator::logReady(const Registration &reg) {
    // Start-up is as slow as its slowest builder: this line names it.
    qCDebug(lcDi, "%s ready after %lld ms", qUtf8Printable(reg.typeName), qint64(reg.pendingFor.elapsed()));
}

QCoro::Task<> ServiceLocator::whenAllReady() {
    // The locator may be destroyed while this coroutine is suspended, so every resumption goes
    // through the guarded pointer.
    QPointer<ServiceLocator> self(this);
    const Stream<bool> changes = m_readiness.stream();
    while (self && !self->allReady()) {
        // Checked before each wait, because a failed service never becomes ready and the wait
        // would never end.
        if (const auto failure = self->buildFailure())
            throw ServiceLocatorError(*failure);
        if (lcDi().isDebugEnabled())
            qCDebug(lcDi, "Waiting for %s", qUtf8Printable(self->pendingNames().join(QStringLiteral(", "))));
        co_await changes.first();
    }
}

QCoro::Task<> ServiceLocator::whenReady(std::type_index type) {
    QPointer<ServiceLocator> self(this);
    const Stream<bool> changes = m_readiness.stream();
    for (;;) {
        if (!self)
            throw StreamClosedError();
        // Looked up again on each pass, since a push may shadow the type and a pop may remove it
        // between events.
        const Registration *reg = self->find(type);
        if (!reg)
            throw ServiceLocatorError(
                QStringLiteral("%1 is not registered in any scope").arg(readableTypeName(type)));
        if (reg->state == State::Ready)
            co_return;
        if (reg->state == State::Failed)
            throw ServiceLocatorError(failureText(*reg));
        co_await changes.first();
    }
}

void ServiceLocator::notifyReadiness() {
    m_readiness.add(true);
}

// Static, holding the registration by shared pointer, so the result can still be handled after the
// scope or the locator is gone.
QCoro::Task<> ServiceLocator::runAsyncBuilder(QPointer<ServiceLocator> self,
                                              std::shared_ptr<Registration> reg,
                                              QCoro::Task<std::shared_ptr<void>> task) {
    std::shared_ptr<void> instance;
    QString failure;
    try {
        instance = co_await std::move(task);
        // A null result counts as a failure, so getWhenReady never hands out null.
        if (!instance)
            failure = QStringLiteral("the builder returned nothing");
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    if (reg->dropped) {
        // Its scope was popped while the builder ran: the late instance is disposed, never published.
        if (instance && reg->dispose)
            reg->dispose(instance);
        co_return;
    }
    if (failure.isEmpty()) {
        reg->instance = std::move(instance);
        reg->state = State::Ready;
        logReady(*reg);
    } else {
        reg->state = State::Failed;
        reg->failure = failure;
        qCWarning(lcDi, "%s could not be built: %s", qUtf8Printable(reg->typeName), qUtf8Printable(failure));
    }
    // Dependents of this service can only be built once it is Ready, so a resolve pass is
    // scheduled before waiters are woken.
    if (self) {
        self->scheduleResolve();
        self->notifyReadiness();
    }
}

void ServiceLocator::scheduleResolve() {
    // Coalesces requests: many registrations in one event-loop turn lead to a single
    // resolvePending call.
    if (m_resolveScheduled)
        return;
    m_resolveScheduled = true;
    // Deferred so that a whole scope is registered before any builder runs: a builder may look up a
    // service registered after it.
    QTimer::singleShot(0, this, &ServiceLocator::resolvePending);
}

void ServiceLocator::resolvePending() {
    // Cleared first so that a registration made from inside a builder can schedule another pass.
    m_resolveScheduled = false;
    bool changed = false;
    // Example: A is asynchronous and Ready, B depends on A and C depends on B. Wave one builds B,
    // wave two builds C, and wave three is empty and stops the loop.
    for (;;) {
        // One wave: everything whose dependencies were ready before the wave began. Building in waves
        // rather than in one pass keeps the order breadth-first, like chained asynchronous completions.
        std::vector<std::shared_ptr<Registration>> wave;
        for (const auto &scope : m_scopes) {
            for (const auto &reg : scope.registrations) {
                // A dependent of a failed service stays Pending; buildFailure reports the
                // dependency that failed instead.
                if (reg->kind != Kind::SingletonWithDependencies || reg->state != State::Pending)
                    continue;
                const bool depsReady =
                    std::all_of(reg->dependencies.begin(), reg->dependencies.end(),
                                [](const auto &dep) { return dep->state == State::Ready; });
                if (depsReady)
                    wave.push_back(reg);
            }
        }
        if (wave.empty())
            break;
        for (const auto &reg : wave) {
            // Skips a registration whose scope was popped after this wave was collected.
            if (reg->dropped)
                continue;
            try {
                reg->instance = reg->build();
                if (!reg->instance)
                    throw ServiceLocatorError(QStringLiteral("the builder returned nothing"));
                reg->state = State::Ready;
                logReady(*reg);
            } catch (const std::exception &error) {
                reg->state = State::Failed;
                reg->failure = QString::fromUtf8(error.what());
                qCWarning(lcDi, "%s could not be built: %s", qUtf8Printable(reg->typeName), error.what());
            }
            // The builder runs at most once, and clearing it releases whatever it captured.
            reg->build = nullptr;
            changed = true;
        }
    }
    // One event for all waves rather than one per service built.
    if (changed)
        notifyReadiness();
}

} // namespace corvane
