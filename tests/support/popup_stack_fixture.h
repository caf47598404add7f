#pragma once

#include "fake_timer_source.h"
#include "features/navigation/app_router.h"
#include "popup_notification_stack/popup_stack_controller.h"
#include "popup_notification_stack/stack_clock.h"

namespace corvane::testing {

// The pop-ups' clock on virtual time, as the application makes it from its TimerSource.
struct PopupClock {
    FakeTimerSource timers;
    popups::StackClock clock{timers, [this] {
                                 return timers.now();
                             }};
};

// A pop-up stack on that clock, registered with a router the way the root view registers its own.
struct PopupStackFixture : PopupClock {
    AppRouter router;
    popups::PopupStackController stack;

    PopupStackFixture() {
        stack.setClock(&clock);
        router.setPopupHost(&stack);
    }
};

} // namespace corvane::testing
