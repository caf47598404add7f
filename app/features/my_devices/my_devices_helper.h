#pragma once

#include "core/async/bloc.h"
#include "features/my_devices/my_devices_event.h"
#include "features/my_devices/my_devices_state.h"

namespace corvane {

// Adds the view's events to a MyDevicesBloc.
namespace MyDevicesHelper {
// Shows the loader at once and fetches the list again.
void refresh(Bloc<MyDevicesEvent, MyDevicesState> &bloc);
} // namespace MyDevicesHelper

} // namespace corvane
