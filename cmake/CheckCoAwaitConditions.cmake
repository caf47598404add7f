# No co_await straight in an if or while condition: run as `cmake -DSOURCE_DIR=<repo> -P CheckCoAwaitConditions.cmake`.
# GCC 12 at -O2 can resume such a coroutine at a null address when it has no local variable, so the
# result is awaited into a local first (`const bool ok = co_await x; if (!ok)`). The condition may
# be spread over lines; each one found fails with its file and line.
cmake_minimum_required(VERSION 3.21)

set(folders app host devstack tools tests bench fuzz)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Give -DSOURCE_DIR=<the repository>")
endif()

set(condition "(^|[^A-Za-z0-9_])(if|while)[ \t\r\n]*\\([ \t\r\n(!]*co_await([^A-Za-z0-9_]|$)")

set(broken 0)
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources
        "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.cpp"
        "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.mm")
    foreach(source IN LISTS sources)
        file(READ "${source}" rest)
        set(lines_before 0)
        while(TRUE)
            string(REGEX MATCH "${condition}" hit "${rest}")
            if(hit STREQUAL "")
                break()
            endif()
            string(FIND "${rest}" "${hit}" at)
            # The line of the keyword, not of the character before it (which may end the line above).
            string(REGEX REPLACE "^[^a-z]+" "" from_keyword "${hit}")
            string(LENGTH "${hit}" hit_length)
            string(LENGTH "${from_keyword}" keyword_length)
            math(EXPR keyword_at "${at} + ${hit_length} - ${keyword_length}")
            string(SUBSTRING "${rest}" 0 ${keyword_at} before)
            string(REGEX REPLACE "[^\n]" "" breaks "${before}")
            string(LENGTH "${breaks}" line)
            math(EXPR line "${lines_before} + ${line} + 1")
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
            message(SEND_ERROR "${shown}:${line}: co_await in an if or while condition; await into a local first")
            math(EXPR broken "${broken} + 1")

            math(EXPR after "${at} + ${hit_length}")
            string(SUBSTRING "${rest}" 0 ${after} consumed)
            string(REGEX REPLACE "[^\n]" "" breaks "${consumed}")
            string(LENGTH "${breaks}" consumed_lines)
            math(EXPR lines_before "${lines_before} + ${consumed_lines}")
            string(SUBSTRING "${rest}" ${after} -1 rest)
        endwhile()
    endforeach()
endforeach()

if(broken GREATER 0)
    message(FATAL_ERROR "${broken} co_await(s) in an if or while condition")
endif()
message(STATUS "No co_await in an if or while condition")
