/*
 * Holds one handler per channel name and answers calls to it as coroutines: the handler's
 * MethodResult becomes the returned value, a PlatformException, or a MissingPluginException, the
 * last also when no handler is set.
 */
#include "method_channel.h"

#include <QCoroTimer>

#include <chrono>

namespace corvane {

void MethodChannelRegistry::setMethodCallHandler(const QString &channel, Handler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

QCoro::Task<QVariant> MethodChannelRegistry::invokeMethod(QString channel, QString method, QVariant arguments) {
    // A zero-length timer still suspends, so the lookup below happens on a later turn of the event
    // loop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const auto handler = m_handlers.constFind(channel);
    if (handler == m_handlers.constEnd())
        throw MissingPluginException(channel, method);
    const MethodResult result = (*handler)(MethodCall{method, arguments});
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        co_return result.value();
    case MethodResult::Kind::Error:
        throw PlatformException(result.code(), result.message(), result.value());
    case MethodResult::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(channel, method);
}

} // namespace corvane
