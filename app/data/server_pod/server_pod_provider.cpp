/*
 * Every backend call takes the same path. It reaches the current Client through the client
 * provider, starts the endpoint's call, and passes the resulting task with a label to safeRequest.
 * safeRequest awaits the task, and any failure becomes the mapped AppException, logged under that
 * label.
 */
#include "server_pod_provider.h"

namespace corvane {

using namespace backend;

// Not a coroutine itself: the endpoint call is started here, and the task returned is
// safeRequest's, which owns the awaiting and the error mapping.
QCoro::Task<employee::User> ServerPodProvider::me() {
    return safeRequest(m_clientProvider->client().modules().employee.me.call(),
                       QStringLiteral("ServerPodProvider.me"));
}

QCoro::Task<QList<devices::UserDevice>> ServerPodProvider::myDevices() {
    return safeRequest(m_clientProvider->client().modules().device.myDevices.call(),
                       QStringLiteral("ServerPodProvider.myDevices"));
}

// The input is moved into the call; the label identifies this operation in the error log.
QCoro::Task<authorization::AuthSession> ServerPodProvider::login(authorization::LoginInput input) {
    return safeRequest(m_clientProvider->client().modules().auth.login.call(std::move(input)),
                       QStringLiteral("ServerPodProvider.login"));
}

QCoro::Task<> ServerPodProvider::logout() {
    return safeRequest(m_clientProvider->client().modules().auth.logout.call(),
                       QStringLiteral("ServerPodProvider.logout"));
}

QCoro::Task<authorization::AuthSession>
ServerPodProvider::refreshToken(authorization::RefreshTokenInput input) {
    return safeRequest(m_clientProvider->client().modules().auth.refreshToken.call(std::move(input)),
                       QStringLiteral("ServerPodProvider.refreshToken"));
}

} // namespace corvane
