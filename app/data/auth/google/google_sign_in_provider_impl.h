#pragma once

#include "core/async/timer_source.h"
#include "core/config/app_config.h"
#include "core/platform/url_launcher.h"
#include "data/auth/google/google_desktop_sign_in.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "domain/auth/browser_sign_in.h"
#include "domain/auth/google_sign_in_provider.h"

#include <memory>

namespace corvane {

// The Google sign-in of this client, on the desktop component. The component is made by initialise(),
// once the preferences are open; every other operation needs it. It also lets the sign-in page reach
// the browser step of a running sign-in.
class GoogleSignInProviderImpl final : public GoogleSignInProvider, public BrowserSignIn {
public:
    GoogleSignInProviderImpl(const AppConfig &config, std::shared_ptr<SharedPreferencesProvider> preferences,
                             std::shared_ptr<UrlLauncher> launcher, TimerSource &timers,
                             GoogleDesktopSignIn::Clock clock = {});
    ~GoogleSignInProviderImpl() override;

    QCoro::Task<> initialise() override;
    QCoro::Task<std::optional<GoogleAccount>> signIn() override;
    QCoro::Task<> signOut() override;
    QCoro::Task<GoogleAuthentication> authentication(GoogleAccount account) override;

    QUrl pendingAuthorizationUrl() const override;
    bool cancelPendingSignIn() override;
    bool reopenPendingSignIn() override;

private:
    GoogleDesktopSignIn &component() const;

    GoogleDesktopSignIn::Settings m_settings;
    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    std::shared_ptr<UrlLauncher> m_launcher;
    TimerSource &m_timers;
    GoogleDesktopSignIn::Clock m_clock;
    std::unique_ptr<GoogleDesktopSignIn> m_component;
};

} // namespace corvane
