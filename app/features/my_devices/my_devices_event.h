/*
 * The two events a MyDevicesBloc handles: load and refresh.
 */
#pragma once

#include <variant>

namespace corvane {

struct LoadData {};
struct Refresh {};
using MyDevicesEvent = std::variant<LoadData, Refresh>;

} // namespace corvane
