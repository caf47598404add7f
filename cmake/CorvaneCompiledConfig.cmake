# corvane_compiled_config(<out_path> <out_name> <value> <default>): the configuration file to compile
# into the client, <value> when given and <default> otherwise, as an absolute path and a bare file name.
# A missing file or one that is not a JSON object stops the configure here, rather than giving a client
# that refuses to start; the client checks every setting itself when it starts.
#
# As a script it checks one value and says what it would compile in (the tests run it so):
#   cmake -DCORVANE_CONFIG=<file> -DCORVANE_CONFIG_DEFAULT=<file> -P CorvaneCompiledConfig.cmake
function(corvane_compiled_config out_path out_name value default)
    if(value)
        set(file "${value}")
    else()
        set(file "${default}")
    endif()
    # A relative path typed as FILEPATH reaches us unresolved; the untyped one is made absolute by CMake.
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "CORVANE_CONFIG: there is no configuration file at ${file}")
    endif()
    file(READ "${file}" json)
    string(JSON type ERROR_VARIABLE error TYPE "${json}")
    if(error)
        message(FATAL_ERROR "CORVANE_CONFIG: ${file} is not valid JSON: ${error}")
    elseif(NOT type STREQUAL "OBJECT")
        message(FATAL_ERROR "CORVANE_CONFIG: ${file} must hold one JSON object of settings")
    endif()
    # A release carrying the development serial number would give every computer without one the same.
    if(value)
        string(JSON serial ERROR_VARIABLE missing GET "${json}" developmentSerialNumber)
        string(STRIP "${serial}" serial)
        if(NOT missing AND NOT serial STREQUAL "")
            message(WARNING "CORVANE_CONFIG: ${file} sets developmentSerialNumber, which is meant only "
                            "for development machines; leave it out of a release configuration")
        endif()
    endif()
    get_filename_component(name "${file}" NAME)
    set(${out_path} "${file}" PARENT_SCOPE)
    set(${out_name} "${name}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    corvane_compiled_config(path name "${CORVANE_CONFIG}" "${CORVANE_CONFIG_DEFAULT}")
    message(STATUS "Compiled-in configuration: ${name} (${path})")
endif()
