# Backend protocol modules, the endpoint client, and the shared record/JSON utilities they build on.
file(GLOB_RECURSE corvane_backend_client_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/backend_client/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/backend_client/*.h)
target_sources(App PRIVATE
    ${corvane_backend_client_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/core/network/transport_failure.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/indexed_enum.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/json_value.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/json_value.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/pp_for_each.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/record.h
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/timestamp.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core/utils/timestamp.h)
find_package(nlohmann_json 3.10 REQUIRED)
target_link_libraries(App PUBLIC nlohmann_json::nlohmann_json)
