/*
 * Keeps one shared instance each of SocketException and ServerException. A function-local static
 * exception_ptr owns the object, raiseShared() rethrows that pointer, and instance() keeps the
 * address of the object caught from its first rethrow.
 */
#include "app_exception.h"

namespace corvane {

const std::exception_ptr &SocketException::sharedPointer() {
    static const std::exception_ptr shared = std::make_exception_ptr(SocketException());
    return shared;
}

const SocketException &SocketException::instance() {
    // Runs once, on the first call; the object caught by reference is owned by the static
    // exception_ptr, so the stored address stays valid.
    static const SocketException *held = [] {
        try {
            std::rethrow_exception(sharedPointer());
        } catch (const SocketException &error) {
            return &error;
        }
    }();
    return *held;
}

void SocketException::raiseShared() {
    std::rethrow_exception(sharedPointer());
}

const std::exception_ptr &ServerException::sharedPointer() {
    static const std::exception_ptr shared = std::make_exception_ptr(ServerException());
    return shared;
}

const ServerException &ServerException::instance() {
    static const ServerException *held = [] {
        try {
            std::rethrow_exception(sharedPointer());
        } catch (const ServerException &error) {
            return &error;
        }
    }();
    return *held;
}

void ServerException::raiseShared() {
    std::rethrow_exception(sharedPointer());
}

} // namespace corvane
