/*
 * Declares the employee module's decoder over User, UserInputTesting and UserStatus, with no own
 * list types. Any other type is tried through the company protocol and then as a primitive. The
 * private constructor leaves instance() as the only object.
 */
#pragma once

#include "backend_client/company_client/protocol.h"
#include "backend_client/employee_client/employee_enums.h"
#include "backend_client/employee_client/user.h"
#include "backend_client/employee_client/user_input_testing.h"
#include "backend_client/protocol/protocol_serializer.h"

namespace corvane::backend::employee {

// Typed and class-name decoding of the employee module.
class Protocol final : public ModuleProtocol<Protocol, TypeList<User, UserInputTesting, UserStatus>,
                                             TypeList<>, company::Protocol> {
public:
    static constexpr std::string_view prefix = "employee.";
    static const Protocol &instance();

private:
    Protocol() = default;
};

} // namespace corvane::backend::employee
