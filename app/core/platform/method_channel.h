#pragma once

#include "core/exceptions/corvane_error.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QCoroTask>

#include <functional>

namespace corvane {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// The answer of a channel handler: a success value, an error (code, message, details), or "not
// implemented" for a method the handler does not know.
class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodResult success(QVariant value = {}) { return MethodResult(Kind::Success, std::move(value)); }
    static MethodResult error(QString code, QString message = {}, QVariant details = {}) {
        MethodResult result(Kind::Error, std::move(details));
        result.m_code = std::move(code);
        result.m_message = std::move(message);
        return result;
    }
    static MethodResult notImplemented() { return MethodResult(Kind::NotImplemented, {}); }

    Kind kind() const { return m_kind; }
    const QVariant &value() const { return m_value; }   // success value, or error details
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    MethodResult(Kind kind, QVariant value) : m_kind(kind), m_value(std::move(value)) {}
    Kind m_kind;
    QVariant m_value;
    QString m_code;
    QString m_message;
};

// An error answer of a channel handler.
class PlatformException : public CorvaneError {
public:
    PlatformException(QString code, QString message, QVariant details)
        : CorvaneError(QStringLiteral("PlatformException(%1, %2)").arg(code, message)), m_code(std::move(code)),
          m_platformMessage(std::move(message)), m_details(std::move(details)) {}

    const QString &code() const { return m_code; }
    const QString &platformMessage() const { return m_platformMessage; }
    const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_platformMessage;
    QVariant m_details;
};

// No handler answers the channel, or the handler does not implement the method.
class MissingPluginException : public CorvaneError {
public:
    MissingPluginException(const QString &channel, const QString &method)
        : CorvaneError(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel)) {}
};

// In-process named method channels between the host and the app library. Calls are answered on a later
// turn of the event loop, as a channel to native code would be.
class MethodChannelRegistry {
public:
    using Handler = std::function<MethodResult(const MethodCall &)>;

    void setMethodCallHandler(const QString &channel, Handler handler);
    bool hasHandler(const QString &channel) const { return m_handlers.contains(channel); }

    // Returns the success value; raises PlatformException or MissingPluginException.
    QCoro::Task<QVariant> invokeMethod(QString channel, QString method, QVariant arguments = {});

private:
    QHash<QString, Handler> m_handlers;
};

} // namespace corvane
