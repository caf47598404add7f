# Which area may use which: run as `cmake -DSOURCE_DIR=<the project> -P CheckLayers.cmake`.
# Dependencies point one way: features -> domain <- data -> backend_client -> core, with the views'
# own areas (ui_kit, app_theme, popup_notification_stack, core_ui) below features and above core,
# corvane_client, the set-up of it all, above them, and the host (host/, the program around App) on
# top. The same rule holds for the C++ includes ("core/..."), the Objective-C++ of the host and the
# QML imports (Corvane.Core is core, Corvane.Features.MyDevices is features/my_devices, Corvane.Client
# is corvane_client). A wrong include or import fails with the file, the line and the rule it breaks.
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
# The host reaches the app through its set-up and the platform interfaces only; its own folders
# (platform/, mac/) are not ordered: the platform services lean on the single-instance lock.
set(allowed_host host corvane_client core app_theme)
set(areas core backend_client domain data app_theme ui_kit popup_notification_stack core_ui features
    corvane_client host)

# Inside an area the sub-folders are layered too, lowest first: a file includes from its own folder
# and from those before it, never from one after it. A new sub-folder must be placed in its list.
# In backend_client, the protocol objects and the transport come first, each module after those it
# decodes, and corvane_be_client, the client of every module (and their joint protocol), last.
set(folders_core logging exceptions utils async config device_info platform network localization di
    managers services updater)
set(folders_backend_client protocol transport location_client devices_client authorization_client company_client
    employee_client corvane_be_client)
set(folders_domain navigation session user device connection auth)
set(folders_data shared_preferences keycloak server_pod web_sockets local_notification device_info user session device
    auth connection)
set(folders_features navigation general my_devices splash auth home)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Give -DSOURCE_DIR=<the project folder, holding app/ and host/>")
endif()

set(broken 0)

# One use of `target` (an area, and below it `folder`, a sub-folder or "") by `source`, in `line`.
function(check_use source line target folder verb)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    string(REGEX MATCH "^(app/)?([a-z_]+)/" _ "${shown}")
    set(area "${CMAKE_MATCH_2}")
    list(FIND areas "${target}" known)
    if(known EQUAL -1)
        return() # a folder of the area itself or a generated header
    endif()
    list(FIND allowed_${area} "${target}" ok)
    if(ok EQUAL -1)
        string(REPLACE ";" ", " may "${allowed_${area}}")
        message(SEND_ERROR "${shown}: ${line}\n  ${area} may ${verb} only ${may}")
        math(EXPR count "${broken} + 1")
        set(broken ${count} PARENT_SCOPE)
        return()
    endif()
    if(NOT target STREQUAL area OR NOT DEFINED folders_${area} OR folder STREQUAL "")
        return()
    endif()
    string(REGEX REPLACE "^(app/)?${area}/" "" inside "${shown}")
    string(REGEX REPLACE "/.*" "" from "${inside}")
    list(FIND folders_${area} "${from}" fromRank)
    list(FIND folders_${area} "${folder}" toRank)
    string(REPLACE ";" ", " order "${folders_${area}}")
    if(fromRank EQUAL -1 OR toRank EQUAL -1)
        message(SEND_ERROR "${shown}: ${line}\n  every sub-folder of ${area} has a place in: ${order}")
    elseif(toRank GREATER fromRank)
        message(SEND_ERROR
            "${shown}: ${line}\n  in ${area}, ${from} may ${verb} only the folders before it in: ${order}")
    else()
        return()
    endif()
    math(EXPR count "${broken} + 1")
    set(broken ${count} PARENT_SCOPE)
endfunction()

foreach(area IN LISTS areas)
    if(area STREQUAL "host")
        set(folder "${SOURCE_DIR}/host")
    else()
        set(folder "${SOURCE_DIR}/app/${area}")
    endif()

    file(GLOB_RECURSE sources "${folder}/*.h" "${folder}/*.cpp" "${folder}/*.mm")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
            set(sub "")
            if(line MATCHES "\"${target}/([a-z_]+)/")
                set(sub "${CMAKE_MATCH_1}")
            endif()
            check_use("${source}" "${line}" "${target}" "${sub}" include)
        endforeach()
    endforeach()

    # Corvane.<Area> is the area's module; Corvane.Features.<Screen> is features/<screen>.
    file(GLOB_RECURSE views "${folder}/*.qml")
    foreach(view IN LISTS views)
        file(STRINGS "${view}" lines REGEX "^[ \t]*import[ \t]+Corvane\\.")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*import[ \t]+Corvane\\.([A-Za-z.]+).*" "\\1" module "${line}")
            string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" module "${module}")
            string(TOLOWER "${module}" module)
            set(sub "")
            if(module MATCHES "^features\\.(.+)$")
                set(target features)
                set(sub "${CMAKE_MATCH_1}")
            elseif(module STREQUAL "client")
                set(target corvane_client)
            else()
                set(target "${module}")
            endif()
            check_use("${view}" "${line}" "${target}" "${sub}" import)
        endforeach()
    endforeach()
endforeach()

if(broken GREATER 0)
    message(FATAL_ERROR "${broken} include(s) or import(s) against the layering")
endif()
message(STATUS "Layering holds")
