#pragma once

namespace corvane {

// The one event: the check starts.
struct SplashInit {};
using SplashEvent = SplashInit;

} // namespace corvane
