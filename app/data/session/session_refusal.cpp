#include "session_refusal.h"

#include "backend_client/authorization_client/auth_exception.h"
#include "core/exceptions/app_exception.h"
#include "core/exceptions/endpoint_call_exception.h"
#include "core/network/api_http_error.h"

namespace corvane {

namespace {

bool refusesItself(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiHttpError &error) {
        const int status = error.statusCode().value_or(0);
        return status == 400 || status == 401;
    } catch (const EndpointCallException &error) {
        return error.statusCode() == 401 || error.statusCode() == 403;
    } catch (const backend::authorization::AuthException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool isSessionRefusal(const std::exception_ptr &failure) {
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &error) {
        // Mapped: what it was mapped from tells; the mapped class alone does not (401 also stands for
        // "no answer").
        return error.cause() && refusesItself(error.cause());
    } catch (...) {
        return refusesItself(failure);
    }
}

} // namespace corvane
