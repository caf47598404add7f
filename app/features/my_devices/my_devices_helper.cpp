/*
 * Turns the view's refresh button into a Refresh event.
 */
#include "my_devices_helper.h"

namespace corvane::MyDevicesHelper {

void refresh(Bloc<MyDevicesEvent, MyDevicesState> &bloc) {
    bloc.add(Refresh{});
}

} // namespace corvane::MyDevicesHelper
