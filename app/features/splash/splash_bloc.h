#pragma once

#include "core/async/bloc.h"
#include "core/async/use_case.h"
#include "features/splash/splash_event.h"
#include "features/splash/splash_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace corvane {

class AppRouter;
class AppScopes;

using IsAuthorizedLookup = std::function<std::shared_ptr<FutureUseCase<bool>>()>;

// Decides once per start whether the stored session still signs the employee in: the auth scope is
// pushed (its readiness then shows the home page) or the sign-in page replaces the splash.
class SplashBloc final : public QObject, public Bloc<SplashEvent, SplashState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen's bloc factory")

public:
    // The use case is looked up only once the pre-auth scope is ready, since its services are built
    // in the background at start.
    SplashBloc(std::shared_ptr<AppScopes> scopes, std::shared_ptr<AppRouter> router,
               IsAuthorizedLookup isAuthorized, QObject *parent = nullptr);

    // The page leaves: no state changes any more, and the bloc goes once its handler is done.
    Q_INVOKABLE void close() { Bloc::close(); }

protected:
    QCoro::Task<> onEvent(SplashEvent event) override;
    void released() override { deleteLater(); }

private:
    std::shared_ptr<AppScopes> m_scopes;
    std::shared_ptr<AppRouter> m_router;
    IsAuthorizedLookup m_isAuthorized;
};

} // namespace corvane
