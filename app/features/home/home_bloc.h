#pragma once

#include "core/async/bloc.h"
#include "core/async/subscription.h"
#include "core/async/use_case.h"
#include "features/home/home_event.h"
#include "features/home/home_state.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace corvane {

class AppRouter;
class GetCurrentUserUseCase;
class ObserveUserUseCase;

// The home page's state: the signed-in employee, the side bar's extended flag and the selected tab.
// It also runs logout, which leaves the page.
class HomeBloc final : public QObject, public Bloc<HomeEvent, HomeState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen's bloc factory")
    // The header's employee, as the ui kit shows it.
    Q_PROPERTY(QString userName READ userName NOTIFY stateUpdated FINAL)
    Q_PROPERTY(bool hasJobTitle READ hasJobTitle NOTIFY stateUpdated FINAL)
    Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY stateUpdated FINAL)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY stateUpdated FINAL)
    Q_PROPERTY(bool isMenuExpanded READ isMenuExpanded NOTIFY stateUpdated FINAL)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY stateUpdated FINAL)

public:
    // Starts with the stored user, then follows the user stream (whose first value is that user again).
    HomeBloc(std::shared_ptr<GetCurrentUserUseCase> currentUser,
             std::shared_ptr<ObserveUserUseCase> observeUser, std::shared_ptr<FutureUseCase<void>> logOut,
             std::shared_ptr<AppRouter> router, QObject *parent = nullptr);

    QString userName() const;
    bool hasJobTitle() const;
    QString jobTitle() const;
    QString pictureUrl() const;
    bool isMenuExpanded() const { return state().isMenuExpanded; }
    int tabIndex() const { return state().tabIndex; }

    // The view's events, through HomeHelper.
    Q_INVOKABLE void changeMenuExpanded(bool expanded);
    Q_INVOKABLE void changeTab(int tabIndex);
    Q_INVOKABLE void logOut();
    // The page leaves: the user stream is left first, then no state changes any more.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void stateUpdated();

protected:
    QCoro::Task<> onEvent(HomeEvent event) override;
    void stateChanged() override { Q_EMIT stateUpdated(); }
    void released() override { deleteLater(); }

private:
    std::shared_ptr<FutureUseCase<void>> m_logOut;
    std::shared_ptr<AppRouter> m_router;
    Subscription m_userSubscription;
};

// Adds the view's events to a HomeBloc.
namespace HomeHelper {
inline void menuExpandedChanged(Bloc<HomeEvent, HomeState> &bloc, bool expanded) {
    bloc.add(MenuExpandedChanged{expanded});
}
inline void changeTab(Bloc<HomeEvent, HomeState> &bloc, int tabIndex) {
    bloc.add(ChangeTab{tabIndex});
}
inline void logOut(Bloc<HomeEvent, HomeState> &bloc) {
    bloc.add(LogOut{});
}
} // namespace HomeHelper

} // namespace corvane
