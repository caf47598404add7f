# Desktop notifications of this host: the freedesktop service over D-Bus.
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
target_sources(corvane_host PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/dbus_desktop_notification_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dbus_desktop_notification_service.h)
target_link_libraries(corvane_host PRIVATE Qt6::DBus)
