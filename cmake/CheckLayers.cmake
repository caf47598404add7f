# Which area of app/ may include which: run as `cmake -DAPP_DIR=<app> -P CheckLayers.cmake`.
# Dependencies point one way: features -> domain <- data -> backend_client -> core, with the views'
# own areas (ui_kit, app_theme, popup_notification_stack, core_ui) below features and above core, and
# corvane_client, the set-up of it all, on top. A wrong include fails with the file, the line and
# the rule it breaks.
set(allowed_core core)
set(allowed_backend_client backend_client core)
set(allowed_domain domain core)
set(allowed_data data domain backend_client core)
set(allowed_app_theme app_theme core)
set(allowed_ui_kit ui_kit app_theme core)
set(allowed_popup_notification_stack popup_notification_stack ui_kit app_theme core)
set(allowed_core_ui core_ui popup_notification_stack ui_kit app_theme core)
set(allowed_features features domain core_ui popup_notification_stack ui_kit app_theme core)
set(allowed_corvane_client corvane_client features data domain backend_client core_ui
    popup_notification_stack ui_kit app_theme core)
set(areas core backend_client domain data app_theme ui_kit popup_notification_stack core_ui features
    corvane_client)

# Inside an area the sub-folders are layered too, lowest first: a file includes from its own folder
# and from those before it, never from one after it. A new sub-folder must be placed in its list.
# backend_client's modules are not ordered: each module's caller includes the transport, whose
# aggregate protocol header includes every module.
set(folders_core logging exceptions utils async config device_info platform network localization di
    managers services updater)
set(folders_domain navigation session user device connection auth)
set(folders_data shared_preferences keycloak server_pod web_sockets local_notification device_info user session device
    auth connection)
set(folders_features navigation general my_devices splash auth home)

if(NOT APP_DIR)
    message(FATAL_ERROR "Give -DAPP_DIR=<the app folder>")
endif()

set(broken 0)
foreach(area IN LISTS areas)
    file(GLOB_RECURSE sources "${APP_DIR}/${area}/*.h" "${APP_DIR}/${area}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
            list(FIND areas "${target}" known)
            if(known EQUAL -1)
                continue() # a folder of the area itself or a generated header
            endif()
            list(FIND allowed_${area} "${target}" ok)
            if(ok EQUAL -1)
                file(RELATIVE_PATH shown "${APP_DIR}" "${source}")
                string(REPLACE ";" ", " may "${allowed_${area}}")
                message(SEND_ERROR "app/${shown}: ${line}\n  ${area} may include only ${may}")
                math(EXPR broken "${broken} + 1")
                continue()
            endif()
            if(NOT target STREQUAL area OR NOT DEFINED folders_${area})
                continue()
            endif()
            file(RELATIVE_PATH inside "${APP_DIR}/${area}" "${source}")
            string(REGEX REPLACE "/.*" "" from "${inside}")
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"${area}/([a-z_]+)/.*" "\\1" to "${line}")
            list(FIND folders_${area} "${from}" fromRank)
            list(FIND folders_${area} "${to}" toRank)
            file(RELATIVE_PATH shown "${APP_DIR}" "${source}")
            string(REPLACE ";" ", " order "${folders_${area}}")
            if(fromRank EQUAL -1 OR toRank EQUAL -1)
                message(SEND_ERROR "app/${shown}: ${line}\n  every sub-folder of ${area} has a place in: ${order}")
                math(EXPR broken "${broken} + 1")
            elseif(toRank GREATER fromRank)
                message(SEND_ERROR
                    "app/${shown}: ${line}\n  in ${area}, ${from} may include only the folders before it in: ${order}")
                math(EXPR broken "${broken} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(broken GREATER 0)
    message(FATAL_ERROR "${broken} include(s) against the layering")
endif()
message(STATUS "Layering holds")
