#pragma once

namespace corvane {

// Has the desktop start this client when the user logs in. Both calls are quick local operations (a
// file, a system registration), so they answer at once: a checkable menu entry shows the result
// straight away.
class StartAtLoginService {
public:
    virtual ~StartAtLoginService() = default;
    // Whether the desktop will start this very program at login.
    virtual bool isEnabled() const = 0;
    // Throws CorvaneError naming what failed; the earlier state is then left as it was.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace corvane
