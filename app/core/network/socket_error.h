#pragma once

#include "core/exceptions/corvane_error.h"

#include <optional>

namespace corvane {

// A failure of the platform's socket layer: the connection could not be made or was lost.
class SocketError : public CorvaneError {
public:
    SocketError(QString message, std::optional<int> osErrorCode)
        : CorvaneError(osErrorCode ? QStringLiteral("SocketException: %1 (OS Error: errno = %2)")
                                         .arg(message)
                                         .arg(*osErrorCode)
                                   : QStringLiteral("SocketException: %1").arg(message)),
          m_message(std::move(message)), m_osErrorCode(osErrorCode) {}

    const QString &socketMessage() const noexcept { return m_message; }
    std::optional<int> osErrorCode() const noexcept { return m_osErrorCode; }

private:
    QString m_message;
    std::optional<int> m_osErrorCode;
};

} // namespace corvane
