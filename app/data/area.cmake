# Providers and repositories with their registration groups, and the domain records they use.
file(GLOB_RECURSE corvane_data_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/data/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/data/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/domain/user/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/domain/user/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/domain/device/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/domain/device/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/domain/connection/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/domain/connection/*.h)
target_sources(App PRIVATE
    ${corvane_data_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/core/exceptions/app_exception.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/exceptions/app_exception.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/exceptions/endpoint_call_exception.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/exceptions/error_handler.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/exceptions/error_handler.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/network/api_http_error.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/network/api_provider_core.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/network/api_provider_core.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/network/socket_error.h)
# Sign-in and session: domain interfaces and use cases, the token reader.
file(GLOB corvane_session_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/domain/auth/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/domain/auth/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/domain/session/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/domain/session/*.h)
target_sources(App PRIVATE
    ${corvane_session_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/every_is_null.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/every_is_true.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/token_payload.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/token_payload.h)
