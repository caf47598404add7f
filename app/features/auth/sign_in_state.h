#pragma once

#include <optional>

namespace corvane {

struct SignInState {
    // The flow runs (or ended in a failure): the screen asks the user to finish in the browser.
    bool isWaitingForBrowser = false;
    // The flow this page started still runs; a failed or cancelled one leaves the page asking, but its
    // browser address leads nowhere any more.
    bool isFlowRunning = false;

    SignInState copyWith(std::optional<bool> waiting, std::optional<bool> flowRunning = std::nullopt) const {
        return SignInState{.isWaitingForBrowser = waiting.value_or(isWaitingForBrowser),
                           .isFlowRunning = flowRunning.value_or(isFlowRunning)};
    }
};

} // namespace corvane
