# macOS: Corvane.app with its icon and property list, Qt brought into the bundle, in a disk image.
# Signing (CORVANE_CODESIGN_IDENTITY) and notarization are the release owner's steps; see "Installing"
# in the README.
# Bundle files of a target defined in host/: their properties must be set where that target lives.
# The start at login is a launch agent of the bundle's own, which passes the client its --autostart.
set(icon ${CMAKE_CURRENT_SOURCE_DIR}/icons/corvane.icns)
set(login_agent ${CMAKE_CURRENT_SOURCE_DIR}/macos/com.corvane.desktop.login.plist)
set_source_files_properties(${icon} TARGET_DIRECTORY Dev_Corvane PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
set_source_files_properties(${login_agent} TARGET_DIRECTORY Dev_Corvane
    PROPERTIES MACOSX_PACKAGE_LOCATION Library/LaunchAgents)
target_sources(Dev_Corvane PRIVATE ${icon} ${login_agent})
set_target_properties(Dev_Corvane PROPERTIES
    OUTPUT_NAME Corvane
    MACOSX_BUNDLE_ICON_FILE corvane.icns
    INSTALL_RPATH "@executable_path/../Frameworks")

install(TARGETS Dev_Corvane BUNDLE DESTINATION .)
install(TARGETS App LIBRARY DESTINATION Corvane.app/Contents/Frameworks NAMELINK_SKIP)

# macdeployqt copies the Qt frameworks, plug-ins and the QML modules the app's QML imports.
get_target_property(qmake_location Qt6::qmake IMPORTED_LOCATION)
get_filename_component(qt_bin_dir ${qmake_location} DIRECTORY)
find_program(CORVANE_MACDEPLOYQT macdeployqt HINTS ${qt_bin_dir} REQUIRED)
install(CODE "
    execute_process(COMMAND \"${CORVANE_MACDEPLOYQT}\" \"\${CMAKE_INSTALL_PREFIX}/Corvane.app\"
                            \"-qmldir=${PROJECT_SOURCE_DIR}/app\" -always-overwrite
                    COMMAND_ERROR_IS_FATAL ANY)")

# The release owner's Developer ID ("Developer ID Application: Company (TEAMID)"); empty leaves the
# bundle unsigned, as a developer's own build is.
set(CORVANE_CODESIGN_IDENTITY "" CACHE STRING "Identity that signs Corvane.app before the disk image is made")
if(CORVANE_CODESIGN_IDENTITY)
    configure_file(macos/sign_bundle.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/sign_bundle.cmake @ONLY)
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/sign_bundle.cmake)
endif()

set(CPACK_GENERATOR DragNDrop)
set(CPACK_PACKAGE_NAME Corvane)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Corvane-${PROJECT_VERSION}-${CORVANE_BUILD_NUMBER})
set(CPACK_DMG_VOLUME_NAME Corvane)
set(CPACK_DMG_FORMAT UDZO)
include(CPack)
