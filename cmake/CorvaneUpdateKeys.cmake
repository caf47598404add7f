# corvane_update_keys(<out_keys> <out_are_test_keys> <value> <keys_dir>): the Ed25519 public keys built
# into the client to check downloaded updates. <value> holds one or two keys (today's and the next one, so
# a key can be rotated), base64 of the raw 32 bytes, separated by ";" or ","; empty takes the development
# keys test.pub.b64 and next.pub.b64 from <keys_dir>. A key that cannot be one stops the configure here:
# a client built with it would refuse every update. <out_are_test_keys> is ON when any key built in is one
# of <keys_dir>/*.pub.b64, whose private halves are in the repository for anyone to sign with.
#
# As a script it checks one value and says what it would build in (the tests run it so):
#   cmake -DCORVANE_UPDATE_PUBLIC_KEYS=<keys> -DCORVANE_UPDATE_KEYS_DIR=<folder> -P CorvaneUpdateKeys.cmake
function(corvane_update_keys out_keys out_are_test_keys value keys_dir)
    string(STRIP "${value}" value)
    if(value STREQUAL "")
        set(keys "")
        foreach(name test next)
            set(file "${keys_dir}/${name}.pub.b64")
            if(NOT EXISTS "${file}")
                message(FATAL_ERROR "CORVANE_UPDATE_PUBLIC_KEYS is empty and there is no development key "
                                    "at ${file}")
            endif()
            file(READ "${file}" key)
            string(STRIP "${key}" key)
            list(APPEND keys "${key}")
        endforeach()
        set(source "${keys_dir}")
    else()
        string(REPLACE "," ";" keys "${value}")
        set(source "CORVANE_UPDATE_PUBLIC_KEYS")
    endif()

    set(checked "")
    set(position 0)
    foreach(key IN LISTS keys)
        math(EXPR position "${position} + 1")
        string(STRIP "${key}" key)
        # 32 bytes are 43 base64 digits and one "=", the last digit carrying 4 bits and two zero bits.
        string(LENGTH "${key}" length)
        if(NOT length EQUAL 44 OR NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
            message(FATAL_ERROR "${source}: update key ${position} (\"${key}\") is not base64 of a "
                                "32-byte Ed25519 public key (44 characters ending in \"=\")")
        endif()
        list(FIND checked "${key}" earlier)
        if(NOT earlier EQUAL -1)
            message(FATAL_ERROR "${source}: update key ${position} repeats an earlier key")
        endif()
        list(APPEND checked "${key}")
    endforeach()
    list(LENGTH checked count)
    if(count GREATER 2)
        message(FATAL_ERROR "${source}: ${count} update keys given; at most two are built in "
                            "(today's key and the next one)")
    endif()

    set(are_test_keys OFF)
    file(GLOB test_key_files "${keys_dir}/*.pub.b64")
    foreach(file IN LISTS test_key_files)
        file(READ "${file}" test_key)
        string(STRIP "${test_key}" test_key)
        list(FIND checked "${test_key}" found)
        if(NOT found EQUAL -1)
            set(are_test_keys ON)
        endif()
    endforeach()

    set(${out_keys} "${checked}" PARENT_SCOPE)
    set(${out_are_test_keys} ${are_test_keys} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    corvane_update_keys(keys are_test_keys "${CORVANE_UPDATE_PUBLIC_KEYS}" "${CORVANE_UPDATE_KEYS_DIR}")
    list(LENGTH keys count)
    message(STATUS "Built-in update keys: ${count}, test keys: ${are_test_keys}")
endif()
