/*
 * Sorts a failed session call's exception into the cases the session code acts on: the session
 * refused, credentials to renew, the application refused, or a proxy in the way. Each test first
 * unwraps an AppException to the cause it was mapped from, then rethrows that raw exception and
 * matches its concrete type. An empty pointer answers false or nothing in every test.
 */
#include "session_refusal.h"

#include "backend_client/authorization_client/auth_exception.h"
#include "core/exceptions/app_exception.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/network/api_http_error.h"
#include "core/network/proxy_error.h"
#include "core/utils/json_value.h"

namespace corvane {

namespace {

// Mapped failures are judged by what they were mapped from: the mapped class alone does not tell
// (401 also stands for "no answer").
std::exception_ptr unmapped(const std::exception_ptr &failure) {
    // No failure gives no exception, which every caller turns into false or nothing.
    if (!failure)
        return nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &error) {
        // A mapped failure is replaced by the cause it carries, so the tests below see the
        // original ApiHttpError, EndpointCallException, AuthException or ProxyError.
        return error.cause();
    } catch (...) {
        // Anything that is not an AppException is judged as it is.
        return failure;
    }
}

// The backend answers with JSON; a proxy or a gateway in front of it with a page of its own.
bool isBackendJson(const QString &body) {
    try {
        // Only a JSON object counts: a body that parses as an array or a bare value is taken as
        // not the backend's, and text that fails to parse answers false.
        return json::parse(body.toUtf8()).is_object();
    } catch (const JsonDecodeError &) {
        return false;
    }
}

} // namespace

bool isSessionRefusal(const std::exception_ptr &failure) {
    const std::exception_ptr raw = unmapped(failure);
    if (!raw)
        return false;
    try {
        std::rethrow_exception(raw);
    } catch (const ApiHttpError &error) {
        // Both must hold: a 400 with "invalid_client" is not a session refusal here but a client
        // refusal in isClientRefusal.
        return error.statusCode() == 400 && error.errorCode() == QLatin1String("invalid_grant");
    } catch (const EndpointCallException &error) {
        // A 401 whose body is a proxy's HTML page answers false and leaves the session stored; a
        // 401 with a JSON object body ends it.
        return error.statusCode() == 401 && isBackendJson(error.message());
    } catch (const backend::authorization::AuthException &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool asksForRenewal(const std::exception_ptr &failure) {
    const std::exception_ptr raw = unmapped(failure);
    if (!raw)
        return false;
    try {
        std::rethrow_exception(raw);
    } catch (const EndpointCallException &error) {
        // Unlike isSessionRefusal, the body is not checked: any 401 asks for renewal, even one
        // carrying a proxy's page.
        return error.statusCode() == 401;
    } catch (const backend::authorization::AuthException &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isClientRefusal(const std::exception_ptr &failure) {
    const std::exception_ptr raw = unmapped(failure);
    if (!raw)
        return false;
    try {
        std::rethrow_exception(raw);
    } catch (const ApiHttpError &error) {
        // Only the error code counts here, whatever the status code.
        return error.errorCode() == QLatin1String("invalid_client") ||
               error.errorCode() == QLatin1String("unauthorized_client");
    } catch (...) {
        return false;
    }
}

std::optional<SessionRenewalFault> proxyRenewalFault(const std::exception_ptr &failure) {
    const std::exception_ptr raw = unmapped(failure);
    if (!raw)
        return std::nullopt;
    try {
        std::rethrow_exception(raw);
    } catch (const ProxyError &error) {
        return error.fault() == ProxyFault::authenticationRequired
                   ? SessionRenewalFault::proxyAuthenticationRequired
                   : SessionRenewalFault::proxy;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace corvane
