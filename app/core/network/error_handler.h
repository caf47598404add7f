#pragma once

#include "core/exceptions/app_exception.h"

#include <exception>
#include <optional>

namespace corvane {

class NetworkExceptionMapper {
public:
    // 400, 401, 405, 409 and 500 have classes of their own; anything else, or no status, is 401's.
    [[noreturn]] static void raise(std::optional<QString> message, std::optional<int> statusCode);
    // `cause` is kept on the result (AppException::cause).
    static std::exception_ptr fromException(std::optional<QString> message, std::optional<int> statusCode,
                                            std::exception_ptr cause = nullptr);
};

class SocketExceptionMapper {
public:
    // A refused connection (61 on macOS, the platform's own number elsewhere) keeps its message;
    // every other socket failure is the shared SocketException.
    static std::exception_ptr fromException(std::optional<QString> message, std::optional<int> errorCode);
    static bool isConnectionRefused(int errorCode);
};

class ServerExceptionMapper {
public:
    // Index 3 (device session not found) keeps the backend's message; any other is the shared one.
    static std::exception_ptr fromException(const QString &message, int errorTypeIndex);
};

// Turns any failure of a backend or identity-server call into an AppException.
class ErrorHandler {
public:
    // Logs the failure and raises the mapped AppException; never returns. `stackTrace` is what the
    // caller knows of where the failure happened.
    [[noreturn]] static void handleException(std::exception_ptr error, const QString &stackTrace = {});
    [[noreturn]] static void handleGeneralException(std::exception_ptr error);
    // Maps without raising, for callers that report the result another way. A newly made AppException
    // keeps `error` as its cause; the shared instances keep none.
    static std::exception_ptr map(std::exception_ptr error);

    // The text form of a failure: a plain failure is "Exception: " and its message.
    static QString textOf(std::exception_ptr error);
    // The text form for the log: the same shape, with every text that came from outside (an answer's
    // body, a message of the backend) in the summary below.
    static QString logTextOf(std::exception_ptr error);
    // Outside text can carry tokens: any run of more than 15 characters that could belong to one
    // (ASCII letters, digits and -_.~+/=%\) becomes "[hidden]", white space and control characters
    // fold to one space, and the summary stops after 200 characters with the length of the whole.
    static QString summaryForLog(const QString &text);
};

} // namespace corvane
