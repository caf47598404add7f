#pragma once

#include "core_ui/bloc_factory.h"
#include "features/auth/sign_in_bloc.h"
#include "features/general/general_bloc.h"
#include "features/home/home_bloc.h"
#include "features/my_devices/my_devices_bloc.h"
#include "features/splash/splash_bloc.h"

#include <QObject>
#include <QPointer>

namespace corvane {

class ConnectionStatusFeed;
class ServiceLocator;

// The application's bloc factory: builds each screen's bloc from the service locator, so that screens
// receive their state holder and never see the locator.
class ScreenBlocs final : public BlocFactory {
    Q_OBJECT

public:
    // `statusFeed`: where the General tab's bloc writes what it shows, for the status area; none: nowhere.
    explicit ScreenBlocs(ServiceLocator &locator, ConnectionStatusFeed *statusFeed = nullptr,
                         QObject *parent = nullptr);

    QObject *blocFor(Screen screen) override;

    // Null, with a warning, when the services a bloc needs are not there.
    SplashBloc *splashBloc();
    SignInBloc *signInBloc();
    HomeBloc *homeBloc();
    // A new one for each visit of the My devices tab; it starts fetching at once.
    MyDevicesBloc *myDevicesBloc();
    // The home page's General tab, which also feeds the status area's icon; the home page closes it when
    // it goes.
    GeneralBloc *generalBloc();

private:
    ServiceLocator &m_locator;
    QPointer<ConnectionStatusFeed> m_statusFeed;
};

} // namespace corvane
