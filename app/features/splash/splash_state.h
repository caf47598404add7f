#pragma once

namespace corvane {

// The splash never changes its look.
struct SplashState {};

} // namespace corvane
