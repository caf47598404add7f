#pragma once

#include "core/services/device_info_service.h"
#include "data/auth/auth_api_provider.h"
#include "data/shared_preferences/shared_preferences_provider.h"
#include "data/user/user_provider.h"
#include "domain/auth/auth_repository.h"
#include "domain/session/session_repository.h"

#include <QObject>
#include <coroutine>
#include <deque>
#include <memory>

namespace corvane {

class AuthRepositoryImpl final : public AuthRepository {
public:
    AuthRepositoryImpl(std::shared_ptr<SharedPreferencesProvider> preferences,
                       std::shared_ptr<AuthApiProvider> authApi,
                       std::shared_ptr<SessionRepository> sessionRepository,
                       std::shared_ptr<UserProvider> userProvider,
                       std::shared_ptr<DeviceInfoService> deviceInfo);

    // Google account, its access token, this device, the session, the profile, then the profile and
    // the signed-in flag are stored. A sign-in asked for while another runs starts when that one ends.
    // Fails with AppException "Google user is empty" when no account was chosen, an AppException
    // carrying the cause's text when the device or the session fails, the backend's AppException when
    // the profile fails, and AppException "Failed to save user data" when storing fails. Nothing is
    // undone after a failure.
    QCoro::Task<> signIn() override;
    QCoro::Task<bool> isAuthorized() override;
    // Ends the session, clears the stored sign-in, then signs out of Google. The clearing is left out
    // when a sign-in began meanwhile: the store is that sign-in's by then.
    QCoro::Task<> logOut() override;
    QCoro::Task<> forgetSession() override;

private:
    class SignInTurn;

    QCoro::Task<> runSignIn();
    QCoro::Task<QString> googleAccessToken();
    QCoro::Task<> startSession(QString googleAccessToken);
    QCoro::Task<> storeUser(User user);
    void passSignInTurn();

    std::shared_ptr<SharedPreferencesProvider> m_preferences;
    std::shared_ptr<AuthApiProvider> m_authApi;
    std::shared_ptr<SessionRepository> m_sessionRepository;
    std::shared_ptr<UserProvider> m_userProvider;
    std::shared_ptr<DeviceInfoService> m_deviceInfo;

    bool m_signInRunning = false;
    bool m_loggingOut = false;
    // Counts the sign-ins begun, so a logout can tell whether the store is still its own.
    quint64 m_signInsBegun = 0;
    std::deque<std::coroutine_handle<>> m_waitingSignIns;
    // Waiting sign-ins are resumed from the event loop through this object, so none is resumed after
    // the repository is gone.
    QObject m_resumer;
};

} // namespace corvane
