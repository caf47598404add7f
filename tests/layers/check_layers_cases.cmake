# The layering check on scratch copies of app/'s sources, each with one include against a rule: the
# check must fail and name the file, the include and the rule. Run as
# `cmake -DAPP_DIR=<app> -DCHECK=<CheckLayers.cmake> -DWORK_DIR=<scratch> -P check_layers_cases.cmake`.
foreach(required APP_DIR CHECK WORK_DIR)
    if(NOT ${required})
        message(FATAL_ERROR "Give -D${required}=")
    endif()
endforeach()

# Each case: the file to add (below app/), the include it holds, and words the failure must say.
set(cases
    "features/general/wrong.cpp|features/home/home_bloc.h|in features, general may include only the folders before it"
    "core/exceptions/wrong.cpp|core/network/api_http_error.h|in core, exceptions may include only the folders before it"
    "data/session/wrong.cpp|data/device/device_di.h|in data, session may include only the folders before it"
    "core/unplaced/wrong.h|core/logging/log_categories.h|every sub-folder of core has a place in"
    "domain/device/wrong.h|data/device/device_di.h|domain may include only domain, core")

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 include)
    list(GET parts 2 rule)
    set(scratch "${WORK_DIR}/case${index}")
    math(EXPR index "${index} + 1")
    file(REMOVE_RECURSE "${scratch}")
    file(COPY "${APP_DIR}/" DESTINATION "${scratch}" FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
    file(WRITE "${scratch}/${file}" "#pragma once\n\n#include \"${include}\"\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DAPP_DIR=${scratch} -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
    if(result EQUAL 0)
        message(SEND_ERROR "app/${file} including ${include}: the check passed")
        math(EXPR failures "${failures} + 1")
    elseif(NOT said MATCHES "app/${file}: #include \"${include}\"" OR NOT said MATCHES "${rule}")
        message(SEND_ERROR "app/${file} including ${include}: the failure does not say where and why:\n${said}")
        math(EXPR failures "${failures} + 1")
    endif()
    file(REMOVE_RECURSE "${scratch}")
endforeach()

# The unchanged copy passes: the failures above are the added includes'.
file(COPY "${APP_DIR}/" DESTINATION "${WORK_DIR}/unchanged" FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
execute_process(COMMAND "${CMAKE_COMMAND}" -DAPP_DIR=${WORK_DIR}/unchanged -P "${CHECK}" RESULT_VARIABLE result
    OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE "${WORK_DIR}/unchanged")
if(NOT result EQUAL 0)
    message(SEND_ERROR "The unchanged copy of app/ fails the check")
    math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) of the layering check went wrong")
endif()
