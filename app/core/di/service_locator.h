#pragma once

#include "core/async/stream.h"
#include "core/exceptions/corvane_error.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace corvane {

class ServiceLocatorError : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

QString readableTypeName(std::type_index type);

// Service locator with a stack of scopes. A lookup returns the registration of the topmost scope that
// has one. Everything runs on one thread; readiness is tracked by asynchronous completion only.
class ServiceLocator : public QObject {
    Q_OBJECT

public:
    enum class Kind { Singleton, Factory, AsyncSingleton, SingletonWithDependencies };

    explicit ServiceLocator(QObject *parent = nullptr);
    ~ServiceLocator() override;

    template <typename T>
    using Dispose = std::function<void(T &)>;

    template <typename... Ts>
    static std::vector<std::type_index> types() {
        return {std::type_index(typeid(Ts))...};
    }

    template <typename T>
    void registerSingleton(std::shared_ptr<T> instance, Dispose<T> dispose = {}) {
        if (!instance)
            throw ServiceLocatorError(
                QStringLiteral("Cannot register a null instance of %1").arg(nameOf<T>()));
        auto reg = makeRegistration<T>(Kind::Singleton, std::move(dispose));
        reg->instance = std::move(instance);
        reg->state = State::Ready;
        add(std::move(reg));
    }

    template <typename T>
    void registerFactory(std::function<std::shared_ptr<T>()> factory) {
        auto reg = makeRegistration<T>(Kind::Factory, {});
        reg->build = [factory = std::move(factory)]() -> std::shared_ptr<void> {
            return factory();
        };
        reg->state = State::Ready;
        add(std::move(reg));
    }

    // The builder starts at once; the service is ready when the task finishes.
    template <typename T>
    void registerSingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> builder,
                                Dispose<T> dispose = {}) {
        auto reg = makeRegistration<T>(Kind::AsyncSingleton, std::move(dispose));
        add(reg);
        runAsyncBuilder(QPointer<ServiceLocator>(this), reg, eraseAsync<T>(std::move(builder)));
    }

    // The builder runs once, as soon as every listed service is ready. Each listed type must already be
    // registered in this or a lower scope, as an asynchronous singleton or a singleton with dependencies.
    template <typename T>
    void registerSingletonWithDependencies(std::function<std::shared_ptr<T>()> builder,
                                           const std::vector<std::type_index> &dependsOn,
                                           Dispose<T> dispose = {}) {
        auto reg = makeRegistration<T>(Kind::SingletonWithDependencies, std::move(dispose));
        reg->dependencies = resolveDependencies(*reg, dependsOn);
        reg->build = [builder = std::move(builder)]() -> std::shared_ptr<void> {
            return builder();
        };
        add(std::move(reg));
        scheduleResolve();
    }

    template <typename T>
    std::shared_ptr<T> get() const {
        return std::static_pointer_cast<T>(lookup(std::type_index(typeid(T))));
    }

    // The service once it is ready; raises ServiceLocatorError when it cannot be built or is not
    // registered, and StreamClosedError when the locator goes away first. For a builder that needs a
    // service of the same scope that is built asynchronously.
    template <typename T>
    QCoro::Task<std::shared_ptr<T>> getWhenReady() {
        co_await whenReady(std::type_index(typeid(T)));
        co_return get<T>();
    }

    template <typename T>
    bool isRegistered() const {
        return find(std::type_index(typeid(T))) != nullptr;
    }

    template <typename T>
    bool isReady() const {
        const auto *reg = find(std::type_index(typeid(T)));
        return reg && reg->state == State::Ready;
    }

    void pushScope(const QString &name);
    // Runs the dispose actions of the top scope's built services (last registered first), then drops it.
    QCoro::Task<> popScope();

    int scopeCount() const { return int(m_scopes.size()); }
    QString currentScopeName() const;
    quint64 currentScopeId() const;
    bool hasScope(quint64 id) const;

    // True when every asynchronous singleton and singleton with dependencies in every scope is ready.
    bool allReady() const;
    // Completes once allReady(). Raises ServiceLocatorError naming the service when one could not be
    // built (it never becomes ready), and StreamClosedError when the locator goes away first. That one is
    // raised from inside the locator's destructor, so that no wait is left behind even at exit: whoever
    // catches it must not use the locator any more.
    QCoro::Task<> whenAllReady();
    QCoro::Task<> whenReady(std::type_index type);

private:
    enum class State { Pending, Ready, Failed };

    struct Registration {
        std::type_index type = std::type_index(typeid(void));
        QString typeName;
        Kind kind = Kind::Singleton;
        State state = State::Pending;
        bool dropped = false;
        QString failure;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> build;
        std::function<void(const std::shared_ptr<void> &)> dispose;
        std::vector<std::shared_ptr<Registration>> dependencies;
        // From registration to readiness, for the start-up's debug log.
        QElapsedTimer pendingFor;
    };

    struct Scope {
        quint64 id = 0;
        QString name;
        std::vector<std::shared_ptr<Registration>> registrations;
    };

    template <typename T>
    static QString nameOf() {
        return readableTypeName(std::type_index(typeid(T)));
    }

    template <typename T>
    static std::shared_ptr<Registration> makeRegistration(Kind kind, Dispose<T> dispose) {
        auto reg = std::make_shared<Registration>();
        reg->type = std::type_index(typeid(T));
        reg->typeName = nameOf<T>();
        reg->kind = kind;
        if (dispose) {
            reg->dispose = [dispose = std::move(dispose)](const std::shared_ptr<void> &instance) {
                dispose(*static_cast<T *>(instance.get()));
            };
        }
        return reg;
    }

    template <typename T>
    static QCoro::Task<std::shared_ptr<void>>
    eraseAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> builder) {
        co_return co_await builder();
    }

    static QCoro::Task<> runAsyncBuilder(QPointer<ServiceLocator> self, std::shared_ptr<Registration> reg,
                                         QCoro::Task<std::shared_ptr<void>> task);

    void add(std::shared_ptr<Registration> reg);
    std::vector<std::shared_ptr<Registration>>
    resolveDependencies(const Registration &reg, const std::vector<std::type_index> &types) const;
    const Registration *find(std::type_index type) const;
    std::shared_ptr<Registration> findShared(std::type_index type) const;
    std::shared_ptr<void> lookup(std::type_index type) const;
    void scheduleResolve();
    void resolvePending();

    void notifyReadiness();
    // The services not ready yet, by name, for the debug log of what a wait is waiting for.
    QStringList pendingNames() const;
    static void logReady(const Registration &reg);
    // The text of the first service of any scope whose builder failed, if one did.
    std::optional<QString> buildFailure() const;

    std::vector<Scope> m_scopes;
    // Waiters await this rather than the Qt signal: several readiness changes can happen in one turn
    // of the event loop, and a queued signal wait would be resumed once per change.
    StreamController<bool> m_readiness;
    quint64 m_nextScopeId = 1;
    bool m_resolveScheduled = false;
};

} // namespace corvane
