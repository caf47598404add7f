#pragma once

namespace corvane::host::mac {

// Puts the application delegate in front of the view toolkit's own: closing the last window ends the
// application, and every other delegate message still reaches the toolkit. Call once the application
// object exists.
void installAppDelegate();

} // namespace corvane::host::mac
