import QtQuick
import Corvane.AppTheme
import Corvane.UiKit
import Corvane.CoreUi

// Every control of the kit, each in its states. Hovered and pressed looks are put on by the same
// update rules the pointer runs.
Rectangle {
    id: page

    color: "#ffffff"

    function hover(area) {
        area._hovered = true
        area._animateHover()
    }
    function press(area) {
        area._pressed = true
        area._animateTap()
    }

    Component.onCompleted: {
        hover(buttonHovered)
        press(buttonPressed)
        hover(menuEntryHovered)
        hover(removeAllHovered.pill)
        press(removeAllPressed.pill)
        hover(toggleHovered)
    }

    Column {
        x: 32
        y: 24
        width: page.width - 64
        spacing: 22

        Section {
            width: parent.width
            title: "AppTextButton — rest, hovered, pressed, inert (no action)"
            AppTextButton { title: "Refresh"; tapAction: function() {} }
            AppTextButton { id: buttonHovered; title: "Refresh"; tapAction: function() {} }
            AppTextButton { id: buttonPressed; title: "Refresh"; tapAction: function() {} }
            AppTextButton { title: "Refresh" }
        }

        Row {
            spacing: 48
            Section {
                width: 460
                title: "Menu — open card, entry at rest and hovered"
                MenuWidget {
                    items: [
                        MenuAction { title: qsTrId("menuItems.logout"); icon: "assets/visual/icons/exit.svg" },
                        MenuAction { title: "Settings"; icon: "assets/visual/icons/general.svg" }
                    ]
                }
                Rectangle {
                    width: 200
                    height: menuEntryHovered.height
                    radius: 8
                    color: "#ffffff"
                    border.color: AppTheme.colors.border
                    MenuActionWidget {
                        id: menuEntryHovered
                        width: 200
                        action: MenuAction { title: qsTrId("menuItems.logout"); icon: "assets/visual/icons/exit.svg" }
                    }
                }
            }
            Section {
                width: 420
                title: "Remove-all pill — rest, hovered, pressed"
                RemoveAllPopupsButton { outerTop: 4; outerRight: 4; removeAllAction: function() {} }
                RemoveAllPopupsButton { id: removeAllHovered; outerTop: 4; outerRight: 4; removeAllAction: function() {} }
                RemoveAllPopupsButton { id: removeAllPressed; outerTop: 4; outerRight: 4; removeAllAction: function() {} }
            }
            Section {
                width: 260
                title: "Toggle button — rest, hovered"
                SideBarControllerWidget {
                    width: 120
                    height: 50
                    Item { id: toggleContext }
                    OverlayMenuToggleButton {
                        sideBarContext: toggleContext
                        sideBarLeft: 0
                        sideBarTop: 0
                        x: 0; y: 0
                    }
                    OverlayMenuToggleButton {
                        id: toggleHovered
                        sideBarContext: toggleContext
                        sideBarLeft: 0
                        sideBarTop: 0
                        x: 60; y: 0
                    }
                }
            }
        }

        Row {
            spacing: 48
            Section {
                width: 300
                title: "AppLoader — big, medium, small, extra small"
                AppLoader { size: AppLoader.Big }
                AppLoader { size: AppLoader.Medium }
                AppLoader { size: AppLoader.Small }
                AppLoader { size: AppLoader.ExtraSmall }
            }
            Section {
                width: 420
                title: "Footer items — version loading, loaded, failed; inert support link"
                Column {
                    spacing: 8
                    ServiceItemFutureContent { title: qsTrId("common.version"); source: new Promise(function() {}) }
                    ServiceItemFutureContent {
                        title: qsTrId("common.version")
                        source: "1.0.0 (1)"
                        builder: Component {
                            Text { text: "1.0.0 (1)"; font: AppTheme.font(14, 400); color: AppTheme.theme.schemePrimary }
                        }
                    }
                    ServiceItemFutureContent { title: qsTrId("common.version"); source: Promise.reject(new Error("x")) }
                    ServiceItem { title: qsTrId("common.support") }
                }
            }
            Section {
                width: 520
                title: "Avatar — no address, failing address; TextWithHighlight"
                AppNetworkImageWidget { url: "" }
                AppNetworkImageWidget { url: "http://127.0.0.1:9/avatar.png" }
                TextWithHighlight {
                    width: 380
                    text: qsTrId("signInScreen.welcome")
                    textStyle: AppTheme.headingFont(22, 700)
                    textColor: AppTheme.colors.primaryText
                    highlightColor: AppTheme.colors.tertiaryInterface
                }
                TextWithHighlight {
                    width: 380
                    text: qsTrId("signInScreen.completeBrowser.description")
                    linkColor: AppTheme.colors.link
                    linkTapAction: function() {}
                }
            }
        }

        Row {
            spacing: 48
            Section {
                width: 640
                title: "Icons (own colours, then tinted accent)"
                Repeater {
                    model: ["logo", "exit", "general", "my_devices", "down_arrow", "connection_icon", "google_logo",
                            "computer", "computer_error", "macos_icon", "windows_icon", "linux_icon", "cross_icon", "error_icon"]
                    delegate: Column {
                        required property string modelData
                        spacing: 6
                        AppIcon { path: "assets/visual/icons/" + modelData + ".svg"; size: 28 }
                        AppIcon { path: "assets/visual/icons/" + modelData + ".svg"; size: 28; color: AppTheme.colors.accent }
                    }
                }
            }
            Section {
                width: 560
                title: "Flags (4:3) and fonts"
                Repeater {
                    model: ["de", "fr", "ua", "us", "gb", "jp", "br", "in"]
                    delegate: Rectangle {
                        required property string modelData
                        width: 32; height: 24
                        border.color: AppTheme.colors.border
                        Image { anchors.fill: parent; anchors.margins: 1; source: AppTheme.flagUrl(parent.modelData); sourceSize: Qt.size(64, 48) }
                    }
                }
                Column {
                    Text { text: "Manrope 16/500 body large"; font: AppTheme.theme.bodyLarge; color: AppTheme.colors.primaryText }
                    Text { text: "Manrope 14/400 body medium"; font: AppTheme.theme.bodyMedium; color: AppTheme.colors.secondaryText }
                    Text { text: "Montserrat 20/700 heading"; font: AppTheme.headingFont(20, 700); color: AppTheme.colors.primaryText }
                    Text { text: "Roboto 14 sample"; font.family: AppTheme.robotoFontFamily; font.pixelSize: 14; color: AppTheme.colors.primaryText }
                }
            }
        }

        Row {
            spacing: 48
            Section {
                width: 420
                title: "Pop-up views"
                PopupNotificationWidget {
                    width: 318
                    notification: PopupNotifications.error("The server could not be reached.")
                    closeAction: function() {}
                }
                PopupNotificationWidget {
                    width: 318
                    notification: PopupNotifications.defaultError()
                }
            }
            Section {
                width: 420
                height: 230
                title: "PageState"
                PageState {
                    width: 400
                    height: 210
                    icon: "assets/visual/icons/computer.svg"
                    description: qsTrId("myDevices.emptyPage.description")
                    buttonTitle: qsTrId("myDevices.emptyPage.buttonTitle")
                    pressedAction: function() {}
                }
            }
        }
    }
}
