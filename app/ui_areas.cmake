# Theme, UI kit and pop-up modules. Included by app/CMakeLists.txt after the App target exists.

# --- Theme: palette, fonts, icons and the compiled-in picture assets.
corvane_add_qml_area(corvane_app_theme Corvane.AppTheme
    QML_FILES app_theme/AppIcon.qml
    SOURCES
        app_theme/app_colors_theme.h
        app_theme/app_icon.cpp app_theme/app_icon.h
        app_theme/app_theme.cpp app_theme/app_theme.h)
# The generated type registrations include the QML-facing headers by file name.
target_include_directories(corvane_app_theme PRIVATE app_theme)
target_link_libraries(corvane_app_theme PRIVATE Qt6::Svg)
target_link_libraries(App PRIVATE Qt6::Svg)

file(GLOB corvane_theme_assets RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/visual/icons/*.svg
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/visual/images/*.svg
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/flags/*.svg
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/fonts/*.ttf
    ${CMAKE_CURRENT_SOURCE_DIR}/assets/fonts/*.woff)
# Paths inside the package are the asset paths the views use ("assets/visual/icons/exit.svg").
qt_add_resources(corvane_app_theme corvane_theme_assets
    PREFIX /app_theme
    BASE ${CMAKE_CURRENT_SOURCE_DIR}
    FILES ${corvane_theme_assets})

# --- UI kit: gesture area, side bar, menu, table and content controls.
corvane_add_qml_area(corvane_ui_kit Corvane.UiKit
    QML_FILES
        ui_kit/AnimatedColor.qml
        ui_kit/AnimatedPosition.qml
        ui_kit/AnimatedWidth.qml
        ui_kit/AppLoader.qml
        ui_kit/AppNetworkImageWidget.qml
        ui_kit/AppShadowBox.qml
        ui_kit/AppSideBar.qml
        ui_kit/AppTable.qml
        ui_kit/AppTableCell.qml
        ui_kit/AppTableColumn.qml
        ui_kit/AppTableHeader.qml
        ui_kit/AppTableRow.qml
        ui_kit/AppTextButton.qml
        ui_kit/BoxShadow.qml
        ui_kit/GestureArea.qml
        ui_kit/MenuAction.qml
        ui_kit/MenuActionWidget.qml
        ui_kit/MenuItem.qml
        ui_kit/MenuWidget.qml
        ui_kit/MenuWrapper.qml
        ui_kit/OverlayMenuToggleButton.qml
        ui_kit/PageState.qml
        ui_kit/ServiceItem.qml
        ui_kit/ServiceItemFutureContent.qml
        ui_kit/SideBarController.qml
        ui_kit/SideBarControllerWidget.qml
        ui_kit/SideBarItem.qml
        ui_kit/SideBarListItem.qml
        ui_kit/TextWithHighlight.qml
    SOURCES
        ui_kit/content_rules.cpp ui_kit/content_rules.h
        ui_kit/gesture_rules.cpp ui_kit/gesture_rules.h
        ui_kit/menu_placement.cpp ui_kit/menu_placement.h
        ui_kit/network_image_cache.cpp ui_kit/network_image_cache.h
        ui_kit/side_bar_rules.cpp ui_kit/side_bar_rules.h
        ui_kit/ui_kit_user.h)
target_include_directories(corvane_ui_kit PRIVATE ui_kit)
# The nine-patch every BoxShadow stretches, from tools/shadow_tile/make_shadow_tile.py.
qt_add_resources(corvane_ui_kit corvane_ui_kit_assets
    PREFIX /ui_kit
    BASE ${CMAKE_CURRENT_SOURCE_DIR}
    FILES assets/visual/shadows/shadow_tile_32.png)

# --- Notification stack: timed entries over the right edge of a view.
corvane_add_qml_area(corvane_popup_notification_stack Corvane.PopupNotificationStack
    QML_FILES
        popup_notification_stack/DismissElementVerticalClipper.qml
        popup_notification_stack/PopupAlertItemWidget.qml
        popup_notification_stack/PopupNotificationStack.qml
        popup_notification_stack/PopupNotificationsData.qml
        popup_notification_stack/PopupsAnimatedList.qml
    SOURCES
        popup_notification_stack/animated_list_model.cpp popup_notification_stack/animated_list_model.h
        popup_notification_stack/popup_stack_controller.cpp popup_notification_stack/popup_stack_controller.h
        popup_notification_stack/stack_clock.cpp popup_notification_stack/stack_clock.h)
target_include_directories(corvane_popup_notification_stack PRIVATE popup_notification_stack)

# --- Application pop-ups and desktop notifications.
corvane_add_qml_area(corvane_core_ui Corvane.CoreUi
    QML_FILES
        core_ui/PopupNotificationsWidget.qml
        core_ui/PopupNotificationWidget.qml
        core_ui/RemoveAllPopupsButton.qml
        core_ui/WelcomeTextWidget.qml
    SOURCES
        core_ui/clipboard.cpp core_ui/clipboard.h
        core_ui/error_report.cpp core_ui/error_report.h
        core_ui/popup_host_source.h
        core_ui/popup_navigation.cpp core_ui/popup_navigation.h
        core_ui/popup_notification.cpp core_ui/popup_notification.h)
target_include_directories(corvane_core_ui PRIVATE core_ui)
# The error report names the build it comes from.
target_compile_definitions(corvane_core_ui PRIVATE
    CORVANE_VERSION="${PROJECT_VERSION}"
    CORVANE_BUILD_NUMBER="${CORVANE_BUILD_NUMBER}")
target_link_libraries(corvane_core_ui PRIVATE corvane_app_theme corvane_popup_notification_stack)
target_link_libraries(corvane_ui_kit PRIVATE corvane_app_theme)
