#pragma once

#include "core/network/error_handler.h"
#include "data/server_pod/server_pod_client_provider.h"

#include <memory>

namespace corvane {

// The backend calls the rest of the program uses. A caller sees the result or an AppException.
class ServerPodProvider {
public:
    explicit ServerPodProvider(std::shared_ptr<ServerPodClientProvider> clientProvider)
        : m_clientProvider(std::move(clientProvider)) {}

    QCoro::Task<backend::employee::User> me();
    QCoro::Task<QList<backend::devices::UserDevice>> myDevices();
    QCoro::Task<backend::authorization::AuthSession> login(backend::authorization::LoginInput input);
    QCoro::Task<> logout();
    QCoro::Task<backend::authorization::AuthSession>
    refreshToken(backend::authorization::RefreshTokenInput input);

    // Awaits the operation; a failure goes to ErrorHandler.handleException, which logs it and raises
    // the mapped AppException.
    template <typename T>
    static QCoro::Task<T> safeRequest(QCoro::Task<T> operation, QString where) {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(operation);
                co_return;
            } else {
                co_return co_await std::move(operation);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        ErrorHandler::handleException(failure, where);
    }

    const std::shared_ptr<ServerPodClientProvider> &clientProvider() const { return m_clientProvider; }

private:
    std::shared_ptr<ServerPodClientProvider> m_clientProvider;
};

} // namespace corvane
