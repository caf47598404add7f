#include "my_devices_helper.h"

#include "features/my_devices/my_devices_bloc.h"

namespace corvane {

void MyDevicesHelper::refresh(MyDevicesBloc &bloc) {
    bloc.add(Refresh{});
}

void MyDevicesHelper::refresh(MyDevicesBloc *bloc) const {
    if (bloc)
        refresh(*bloc);
}

} // namespace corvane
