#pragma once

#include "backend_client/employee_client/user.h"
#include "domain/user/user.h"

namespace corvane {

class UserMapper {
public:
    // The profile the client keeps from the backend's employee record: English names, and the
    // displayed names of the company records, each absent when the employee has none.
    static User fromEntity(const backend::employee::User &employee);
};

} // namespace corvane
