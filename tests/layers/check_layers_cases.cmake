# The layering check on scratch copies of app/ and host/, each with one include or import against a
# rule: the check must fail and name the file, the line and the rule. Run as
# `cmake -DSOURCE_DIR=<project> -DCHECK=<CheckLayers.cmake> -DWORK_DIR=<scratch> -P check_layers_cases.cmake`.
foreach(required SOURCE_DIR CHECK WORK_DIR)
    if(NOT ${required})
        message(FATAL_ERROR "Give -D${required}=")
    endif()
endforeach()

# Each case: the file to add (below the project), the line it holds, and words the failure must say.
set(cases
    "app/features/general/wrong.cpp|#include \"features/home/home_bloc.h\"|in features, general may include only the folders before it"
    "app/core/exceptions/wrong.cpp|#include \"core/network/api_http_error.h\"|in core, exceptions may include only the folders before it"
    "app/data/session/wrong.cpp|#include \"data/device/device_di.h\"|in data, session may include only the folders before it"
    "app/backend_client/transport/wrong.h|#include \"backend_client/corvane_be_client/protocol.h\"|in backend_client, transport may include only the folders before it"
    "app/core/unplaced/wrong.h|#include \"core/logging/log_categories.h\"|every sub-folder of core has a place in"
    "app/domain/device/wrong.h|#include \"data/device/device_di.h\"|domain may include only domain, core"
    "host/wrong.cpp|#include \"features/general/connection_status_feed.h\"|host may include only host, corvane_client, core, app_theme"
    "host/mac/wrong.mm|#include \"core_ui/popup_navigation.h\"|host may include only host, corvane_client, core, app_theme"
    "app/features/auth/Wrong.qml|import Corvane.Client|features may import only features, domain, core_ui"
    "app/features/general/Wrong.qml|import Corvane.Features.Home|in features, general may import only the folders before it"
    "app/ui_kit/Wrong.qml|import Corvane.CoreUi|ui_kit may import only ui_kit, app_theme, core")

# The sources the check reads, copied to a scratch folder.
function(copy_sources destination)
    foreach(folder app host)
        file(COPY "${SOURCE_DIR}/${folder}/" DESTINATION "${destination}/${folder}" FILES_MATCHING
            PATTERN "*.h" PATTERN "*.cpp" PATTERN "*.mm" PATTERN "*.qml")
    endforeach()
endfunction()

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 line)
    list(GET parts 2 rule)
    set(scratch "${WORK_DIR}/case${index}")
    math(EXPR index "${index} + 1")
    file(REMOVE_RECURSE "${scratch}")
    copy_sources("${scratch}")
    file(WRITE "${scratch}/${file}" "${line}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${scratch} -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
    string(FIND "${said}" "${file}: ${line}" where)
    string(FIND "${said}" "${rule}" why)
    if(result EQUAL 0)
        message(SEND_ERROR "${file} with ${line}: the check passed")
        math(EXPR failures "${failures} + 1")
    elseif(where EQUAL -1 OR why EQUAL -1)
        message(SEND_ERROR "${file} with ${line}: the failure does not say where and why:\n${said}")
        math(EXPR failures "${failures} + 1")
    endif()
    file(REMOVE_RECURSE "${scratch}")
endforeach()

# The unchanged copy passes: the failures above are the added includes'.
copy_sources("${WORK_DIR}/unchanged")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${WORK_DIR}/unchanged -P "${CHECK}" RESULT_VARIABLE result
    OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE "${WORK_DIR}/unchanged")
if(NOT result EQUAL 0)
    message(SEND_ERROR "The unchanged copy of app/ and host/ fails the check")
    math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) of the layering check went wrong")
endif()
