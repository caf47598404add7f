#pragma once

#include "core/platform/start_at_login_service.h"

namespace corvane::host::mac {

// Start at login on macOS: the application itself as the user's login item (System Settings, General,
// Login Items), registered with the Service Management framework. Needs macOS 13; on older systems
// it reports itself off and refuses to turn on.
class LoginItem final : public StartAtLoginService {
public:
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
};

} // namespace corvane::host::mac
