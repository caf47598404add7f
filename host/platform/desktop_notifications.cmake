# Desktop notifications of this host: the user-notification framework on macOS, the freedesktop
# service over D-Bus elsewhere.
if(APPLE)
    enable_language(OBJCXX)
    target_sources(corvane_host PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/../mac/user_notification_service.mm
        ${CMAKE_CURRENT_LIST_DIR}/../mac/user_notification_service.h)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../mac/user_notification_service.mm
        PROPERTIES COMPILE_OPTIONS "-fobjc-arc")
    target_link_libraries(corvane_host PRIVATE "-framework UserNotifications")
else()
    find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
    target_sources(corvane_host PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/dbus_desktop_notification_service.cpp
        ${CMAKE_CURRENT_LIST_DIR}/dbus_desktop_notification_service.h)
    target_link_libraries(corvane_host PRIVATE Qt6::DBus)
endif()
