/*
 * Turns any caught failure into an AppException and renders failures as text for the log. map
 * rethrows the exception_ptr and picks a branch by its dynamic type. AppExceptions pass through
 * untouched, and platform, proxy and unrecognised failures are wrapped with the original kept as
 * cause. HTTP and endpoint failures go to NetworkExceptionMapper by status, while socket and
 * backend failures go to their own mappers. handleException logs logTextOf's text and then throws
 * the mapped result, so it never returns. Every text that came from outside passes through
 * summaryForLog before it reaches the log.
 */
#include "error_handler.h"

#include "core/exceptions/endpoint_call_exception.h"
#include "core/logging/log_categories.h"
#include "core/network/api_http_error.h"
#include "core/network/proxy_error.h"
#include "core/network/socket_error.h"
#include "core/platform/method_channel.h"

#include <cerrno>

namespace corvane {

namespace {
// The exception is taken by value, so setCause works on this copy, and the copy is what the
// returned pointer holds.
template <typename Exception>
std::exception_ptr withCause(Exception exception, std::exception_ptr cause) {
    exception.setCause(std::move(cause));
    return std::make_exception_ptr(std::move(exception));
}
} // namespace

std::exception_ptr NetworkExceptionMapper::fromException(std::optional<QString> message,
                                                         std::optional<int> statusCode,
                                                         std::exception_ptr cause) {
    // A missing status becomes -1 and lands in the default branch. So does any unlisted code: 401,
    // 404 or 503 all become UnauthorizedException.
    switch (statusCode.value_or(-1)) {
    case 400:
        return withCause(BadRequestException(std::move(message)), std::move(cause));
    case 405:
        return withCause(MethodNotAllowedException(std::move(message)), std::move(cause));
    case 409:
        return withCause(ConflictException(std::move(message)), std::move(cause));
    case 500:
        return withCause(InternalServerErrorException(std::move(message)), std::move(cause));
    default:
        return withCause(UnauthorizedException(std::move(message)), std::move(cause));
    }
}

void NetworkExceptionMapper::raise(std::optional<QString> message, std::optional<int> statusCode) {
    // No cause is passed, so the thrown exception keeps none.
    std::rethrow_exception(fromException(std::move(message), statusCode));
}

bool SocketExceptionMapper::isConnectionRefused(int errorCode) {
    // The platform's ECONNREFUSED can differ from the macOS value, so a code is checked against
    // both.
    constexpr int kMacConnectionRefused = 61;
    return errorCode == kMacConnectionRefused || errorCode == ECONNREFUSED;
}

std::exception_ptr SocketExceptionMapper::fromException(std::optional<QString> message,
                                                        std::optional<int> errorCode) {
    // Only a refused connection keeps its message. Neither branch attaches the original failure as
    // a cause.
    if (errorCode && isConnectionRefused(*errorCode))
        return std::make_exception_ptr(ConnectionRefusedException(std::move(message)));
    // Whatever raiseShared throws is caught at once and returned as the result instead of
    // escaping.
    try {
        SocketException::raiseShared();
    } catch (...) {
        return std::current_exception();
    }
}

std::exception_ptr ServerExceptionMapper::fromException(const QString &message, int errorTypeIndex) {
    // Only this index keeps the backend's message. Any other index gets what
    // ServerException::raiseShared throws.
    constexpr int kDeviceSessionNotFound = 3;
    if (errorTypeIndex == kDeviceSessionNotFound)
        return std::make_exception_ptr(InternalServerException(message));
    try {
        ServerException::raiseShared();
    } catch (...) {
        return std::current_exception();
    }
}

std::exception_ptr ErrorHandler::map(std::exception_ptr error) {
    // The catch order matters because the first matching clause wins. AppException comes first, so
    // a failure that is already mapped is never wrapped again.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &) {
        return error; // the same object, unchanged
    } catch (const PlatformException &) {
        return withCause(UnknownAppException(), error);
    } catch (const MissingPluginException &) {
        return withCause(UnknownAppException(), error);
    } catch (const ProxyError &e) {
        // The first argument says whether the proxy asked for credentials. That choice also picks
        // which translated message goes with it.
        const bool credentials = e.fault() == ProxyFault::authenticationRequired;
        return withCause(ProxyException(credentials, credentials
                                                         ? qtTrId("errors.proxyAuthenticationRequired")
                                                         : qtTrId("errors.proxyFailed")),
                         error);
    } catch (const ApiHttpError &e) {
        return NetworkExceptionMapper::fromException(e.responseMessage(), e.statusCode(), error);
    } catch (const EndpointCallException &e) {
        return NetworkExceptionMapper::fromException(e.message(), e.statusCode(), error);
    } catch (const SocketError &e) {
        // Only the message and OS code are passed on, so the result carries no cause.
        return SocketExceptionMapper::fromException(e.socketMessage(), e.osErrorCode());
    } catch (const BackendServerError &e) {
        return ServerExceptionMapper::fromException(e.serverMessage(), e.serverErrorTypeIndex());
    } catch (...) {
        // The backend's own error objects other than ServerException land here, and stay readable.
        return withCause(UnknownAppException(), error);
    }
}

void ErrorHandler::handleGeneralException(std::exception_ptr error) {
    std::rethrow_exception(map(std::move(error)));
}

void ErrorHandler::handleException(std::exception_ptr error, const QString &stackTrace) {
    // The text is built before the error is moved into handleGeneralException.
    const QString text = logTextOf(error);
    // The summary appears both before and after the stack trace.
    qCInfo(lcHttp).noquote() << QStringLiteral("Exception: ") + text + QLatin1Char('\n') + stackTrace +
                                    QStringLiteral(" \n") + text;
    handleGeneralException(std::move(error));
}

QString ErrorHandler::textOf(std::exception_ptr error) {
    // SocketError, EndpointCallException and ApiHttpError are caught ahead of CorvaneError, so
    // they give their what() text without the "Exception: " prefix.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.toString();
    } catch (const EndpointCallException &e) {
        return QString::fromUtf8(e.what());
    } catch (const SocketError &e) {
        return QString::fromUtf8(e.what());
    } catch (const ApiHttpError &e) {
        return QString::fromUtf8(e.what());
    } catch (const PlatformException &e) {
        // A host's reply has a text form of its own ("PlatformException(code, message)").
        return e.text();
    } catch (const CorvaneError &e) {
        return QStringLiteral("Exception: ") + e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString ErrorHandler::logTextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        // The class name is followed by ": " and the summarised message only when a message
        // exists.
        const QLatin1String className(e.className());
        return e.message() ? className + QStringLiteral(": ") + summaryForLog(*e.message())
                           : QString(className);
    } catch (const EndpointCallException &e) {
        return QStringLiteral("EndpointCallException: %1, statusCode = %2")
            .arg(summaryForLog(e.message()), QString::number(e.statusCode()));
    } catch (...) {
        // Any other failure is summarised from its textOf form.
        return summaryForLog(textOf(error));
    }
}

QString ErrorHandler::summaryForLog(const QString &text) {
    constexpr qsizetype kLongestShownRun = 15;
    constexpr qsizetype kMaxLength = 200;
    const auto mayBeInToken = [](QChar c) {
        // Non-ASCII letters and digits are not token characters, so they break a run.
        return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringView(u"-_.~+/=%\\").contains(c);
    };
    QString summary;
    qsizetype i = 0;
    // The check happens before each step, so the summary can pass 200 characters by one appended
    // run or "[hidden]".
    while (i < text.size() && summary.size() <= kMaxLength) {
        const QChar c = text.at(i);
        if (mayBeInToken(c)) {
            qsizetype end = i + 1;
            while (end < text.size() && mayBeInToken(text.at(end)))
                ++end;
            // For "Bearer abcdefghijklmnopqrstu", "Bearer" (6 characters) is kept, and the
            // 21-character run becomes "[hidden]", giving "Bearer [hidden]".
            summary += end - i > kLongestShownRun ? QStringLiteral("[hidden]") : text.mid(i, end - i);
            i = end;
        } else {
            if (c.isSpace() || c.category() == QChar::Other_Control) {
                // Runs of white space or controls shrink to one space because a space is added
                // only when the summary does not already end in one.
                if (!summary.endsWith(QLatin1Char(' ')))
                    summary += QLatin1Char(' ');
            } else {
                summary += c;
            }
            ++i;
        }
    }
    // The summary is cut when input was left unread or the summary ran past 200 characters.
    if (i < text.size() || summary.size() > kMaxLength) {
        qsizetype cut = qMin(summary.size(), kMaxLength);
        // Non-ASCII characters are copied one UTF-16 unit at a time. Stepping back here keeps a
        // surrogate pair from being split at the cut.
        if (cut > 0 && summary.at(cut - 1).isHighSurrogate())
            --cut;
        summary.truncate(cut);
        // The count is the input's length in UTF-16 units, not the number of characters shown.
        summary += QStringLiteral("... (%1 characters in all)").arg(text.size());
    }
    return summary;
}

} // namespace corvane
