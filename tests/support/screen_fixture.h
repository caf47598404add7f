#pragma once

#include "core/async/use_case.h"
#include "core/di/service_locator.h"
#include "core_ui/popup_notification.h"
#include "corvane_client/di/init_di.h"
#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "gate.h"
#include "popup_notification_stack/popup_stack_controller.h"
#include "popup_notification_stack/stack_clock.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>
#include <type_traits>

namespace corvane::testing {

// A use case whose outcome the test decides: it waits for the gate when one is set, then raises
// through `raise` when set, else answers `answer`.
template <typename Result>
class FakeUseCase final : public FutureUseCase<Result> {
public:
    Gate *gate = nullptr;
    std::function<void()> raise;
    std::conditional_t<std::is_void_v<Result>, bool, Result> answer{};
    int started = 0;
    int finished = 0;

    QCoro::Task<Result> execute(NoParams) override {
        ++started;
        if (gate)
            co_await qCoro(gate, &Gate::opened);
        ++finished;
        if (raise)
            raise();
        if constexpr (!std::is_void_v<Result>)
            co_return answer;
    }
};

struct PreAuthService {};

// Two small scope records on a real locator, a router and a pop-up stack on virtual time. The pre-auth
// scope holds one asynchronous service that is ready at once, waits for `preAuthGate`, or fails
// after it; the auth scope only counts its pushes.
struct ScreenFixture {
    enum class PreAuth { Ready, Gated, Fails };

    ServiceLocator locator;
    Gate preAuthGate;
    int authPushes = 0;
    std::shared_ptr<AppScopes> scopes;
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
    FakeTimerSource timers;
    popups::StackClock clock{timers, [this] {
                                 return timers.now();
                             }};
    popups::PopupStackController popups;

    explicit ScreenFixture(PreAuth preAuth = PreAuth::Ready) {
        popups.setClock(&clock);
        router->setPopupHost(&popups);
        scopes = std::make_shared<AppScopes>(
            locator, std::vector<AppScope>{
                         {AppScopeType::preAuth, [this, preAuth] { registerPreAuth(preAuth); }, {}},
                         {AppScopeType::auth, [this] { ++authPushes; }, {}},
                     });
        scopes->initDI();
        scopes->pushPreAuth();
    }

    void registerPreAuth(PreAuth preAuth) {
        locator.registerSingletonAsync<PreAuthService>(
            [this, preAuth]() -> QCoro::Task<std::shared_ptr<PreAuthService>> {
                switch (preAuth) {
                case PreAuth::Ready:
                    break;
                case PreAuth::Gated:
                    return buildAfter(&preAuthGate, std::make_shared<PreAuthService>());
                case PreAuth::Fails:
                    return failAfter<PreAuthService>(&preAuthGate, "PreAuthService cannot start");
                }
                return readyNow();
            });
    }

    static QCoro::Task<std::shared_ptr<PreAuthService>> readyNow() {
        co_return std::make_shared<PreAuthService>();
    }

    bool authScopeOnTop() const { return locator.currentScopeName() == QLatin1String("auth"); }

    popups::PopupNotificationValue popupAt(int index) {
        return popups.model()->at(index).notification.value<popups::PopupNotificationValue>();
    }
};

// Closes a page's bloc and waits until it deleted itself; false when it is still there after a while.
template <typename B>
[[nodiscard]] bool closeAndWaitGone(B *bloc) {
    QPointer<B> alive(bloc);
    bloc->close();
    return QTest::qWaitFor([&alive] { return alive.isNull(); }, 2000);
}

// Runs posted events and resumed coroutines without moving time, for checks that something did not
// happen.
inline void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace corvane::testing
