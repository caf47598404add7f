#pragma once

#include "features/auth/sign_in_bloc.h"
#include "features/general/general_bloc.h"
#include "features/home/home_bloc.h"
#include "features/my_devices/my_devices_bloc.h"
#include "features/splash/splash_bloc.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class ConnectionStatusFeed;
class ServiceLocator;

// Builds each page's bloc from the service locator, so that pages receive their state holder and never
// see the locator. A page owns what it gets: it closes the bloc when it goes, and the bloc then deletes
// itself once its running handlers are done.
class ScreenBlocs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application at start")

public:
    // `statusFeed`: where the General tab's bloc writes what it shows, for the status area; none: nowhere.
    explicit ScreenBlocs(ServiceLocator &locator, ConnectionStatusFeed *statusFeed = nullptr,
                         QObject *parent = nullptr);

    // Null, with a warning, when the services a bloc needs are not there.
    Q_INVOKABLE corvane::SplashBloc *splashBloc();
    Q_INVOKABLE corvane::SignInBloc *signInBloc();
    Q_INVOKABLE corvane::HomeBloc *homeBloc();
    // A new one for each visit of the My devices tab; it starts fetching at once.
    Q_INVOKABLE corvane::MyDevicesBloc *myDevicesBloc();
    // The home page's General tab, which also feeds the status area's icon; the home page closes it when
    // it goes.
    Q_INVOKABLE corvane::GeneralBloc *generalBloc();

private:
    ServiceLocator &m_locator;
    QPointer<ConnectionStatusFeed> m_statusFeed;
};

} // namespace corvane
