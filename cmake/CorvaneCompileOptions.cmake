# Shared strictness for every target of the project.
add_library(corvane_compile_options INTERFACE)
target_compile_options(corvane_compile_options INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
if(CORVANE_WARNINGS_AS_ERRORS)
    target_compile_options(corvane_compile_options INTERFACE -Werror)
endif()
target_compile_definitions(corvane_compile_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_KEYWORDS
    QT_NO_FOREACH
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER)
if(CORVANE_SANITIZE)
    target_compile_options(corvane_compile_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(corvane_compile_options INTERFACE -fsanitize=address,undefined)
    # The leak suppressions reach programs through a default compiled into each executable.
    set(CORVANE_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/lsan_default_options.cpp.in
                   ${PROJECT_BINARY_DIR}/lsan_default_options.cpp @ONLY)
    target_sources(corvane_compile_options INTERFACE
        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_BINARY_DIR}/lsan_default_options.cpp>)
endif()
