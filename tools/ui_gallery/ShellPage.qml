import QtQuick
import QtQuick.Layouts
import Corvane.AppTheme
import Corvane.UiKit
import Corvane.CoreUi
import Corvane.PopupNotificationStack

// The controls together as the home page uses them: header with its menu open, side bar, table and
// a stack of pop-ups.
Item {
    id: page

    property bool collapsed: false
    required property StackClock popupClock

    Timer {
        interval: 50
        running: true
        onTriggered: {
            const stack = popups.stack
            stack.addItem(PopupNotifications.defaultError())
            stack.addItem(PopupNotifications.error("Your devices could not be loaded. The server answered 500."))
            stack.addItem(PopupNotifications.error("No network connection."))
            if (!page.collapsed)
                menu.openMenu()
        }
    }

    PopupNotificationsWidget {
        id: popups
        anchors.fill: parent
        clock: page.popupClock

        SideBarControllerWidget {
            id: sideBarController
            anchors.fill: parent
            isExtended: !page.collapsed
            selectedIndex: 1

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                AppShadowBox {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                    z: 2

                    RowLayout {
                        anchors.fill: parent
                        spacing: 0
                        Item {
                            Layout.preferredWidth: 246
                            Layout.fillHeight: true
                            GestureArea {
                                x: 32
                                anchors.verticalCenter: parent.verticalCenter
                                leftPadding: 6; rightPadding: 6; topPadding: 4; bottomPadding: 4
                                AppIcon { path: "assets/visual/icons/logo.svg" }
                            }
                            Rectangle {
                                anchors.right: parent.right
                                width: 1
                                height: parent.height
                                color: AppTheme.colors.divider
                            }
                        }
                        Item { Layout.fillWidth: true }
                        MenuWrapper {
                            id: menu
                            Layout.preferredHeight: 50
                            items: [
                                MenuAction { title: qsTrId("menuItems.logout"); icon: "assets/visual/icons/exit.svg" }
                            ]
                            RowLayout {
                                spacing: 0
                                AppNetworkImageWidget { url: "" }
                                Item { Layout.preferredWidth: 12 }
                                Column {
                                    Layout.maximumWidth: 200
                                    spacing: 2
                                    Text { text: "Ann Lee"; font: AppTheme.font(14, 600); color: AppTheme.colors.primaryText }
                                    Text { text: "Network engineer"; font: AppTheme.font(14, 400); color: AppTheme.colors.secondaryText }
                                }
                                Item { Layout.preferredWidth: 16 }
                                AppIcon {
                                    path: "assets/visual/icons/down_arrow.svg"
                                    size: 16
                                    rotation: menu.isMenuOpen ? 180 : 0
                                    Behavior on rotation { NumberAnimation { duration: 200 } }
                                }
                            }
                        }
                        Item { Layout.preferredWidth: 16 }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0

                    AppSideBar {
                        Layout.fillHeight: true
                        Layout.preferredWidth: width
                        items: [
                            SideBarItem { title: qsTrId("sideBar.general"); icon: "assets/visual/icons/general.svg" },
                            SideBarItem { title: qsTrId("sideBar.myDevices"); icon: "assets/visual/icons/my_devices.svg" }
                        ]
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        AppTable {
                            id: table
                            anchors.fill: parent
                            anchors.margins: 36
                            header: AppTableHeader {
                                textStyle: AppTheme.font(14, 600)
                                columns: [
                                    AppTableColumn { title: qsTrId("myDevices.os"); width: 60 },
                                    AppTableColumn { title: qsTrId("myDevices.nameAndModel") },
                                    AppTableColumn { title: qsTrId("myDevices.serialNumber") },
                                    AppTableColumn { title: qsTrId("myDevices.addedDate") },
                                    AppTableColumn { title: qsTrId("myDevices.lastUpdated") }
                                ]
                            }
                            Component.onCompleted: {
                                const rows = []
                                const count = page.collapsed ? 3 : 25
                                const icons = ["macos_icon", "windows_icon", "linux_icon"]
                                for (let i = 0; i < count; ++i)
                                    rows.push(rowComponent.createObject(table, {
                                        item: {
                                            icon: icons[i % 3],
                                            name: ["MacBook Pro", "ThinkPad X1", "Workstation"][i % 3] + " " + (i + 1),
                                            serial: "C02XK" + (1000 + i * 37),
                                            added: "12.03.2024",
                                            updated: "16.12.2026 08:" + (10 + i)
                                        }
                                    }))
                                table.rows = rows
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: rowComponent
        AppTableRow {
            cells: [iconCell, nameCell, serialCell, addedCell, updatedCell]
        }
    }
    Component { id: iconCell; AppIcon { property var item; property int column; path: item ? "assets/visual/icons/" + item.icon + ".svg" : "" } }
    Component { id: nameCell; Text { property var item; property int column; text: item ? item.name : ""; font: AppTheme.font(14, 400); color: AppTheme.colors.primaryText; elide: Text.ElideRight } }
    Component { id: serialCell; Text { property var item; property int column; text: item ? item.serial : ""; font: AppTheme.font(14, 400); color: AppTheme.colors.primaryText } }
    Component { id: addedCell; Text { property var item; property int column; text: item ? item.added : ""; font: AppTheme.font(14, 400); color: AppTheme.colors.primaryText } }
    Component { id: updatedCell; Text { property var item; property int column; text: item ? item.updated : ""; font: AppTheme.font(14, 400); color: AppTheme.colors.primaryText } }
}
