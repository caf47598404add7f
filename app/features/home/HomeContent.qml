import QtQuick
import Corvane.Core
import Corvane.CoreUi
import Corvane.Features.General
import Corvane.Features.Home
import Corvane.Features.MyDevices
import Corvane.UiKit

// The signed-in page: header, side bar and the selected tab, all following the home bloc's state.
SideBarControllerWidget {
    id: content

    required property HomeBloc bloc
    // The page-level General bloc: it outlives the General tab's screen.
    property GeneralBloc generalBloc: null
    property BlocFactory blocs: null
    // What each tab shows; only the selected tab's screen exists.
    property Component generalTab: Component {
        GeneralScreen {
            bloc: content.generalBloc
        }
    }
    property Component myDevicesTab: Component {
        MyDevicesScreen {
            blocs: content.blocs
        }
    }
    readonly property Item tabScreen: tabLoader.item
    readonly property AppHeader header: appHeader
    readonly property AppSideBar sideBar: appSideBar

    selectedIndex: content.bloc ? content.bloc.tabIndex : 0
    isExtended: content.bloc ? content.bloc.isMenuExpanded : true
    onExtendedChanged: function(extended) {
        if (content.bloc)
            content.bloc.changeMenuExpanded(extended)
    }

    Item {
        anchors.fill: parent

        Row {
            anchors.top: appHeader.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right

            AppSideBar {
                id: appSideBar
                objectName: "homeSideBar"
                height: parent.height
                items: [
                    SideBarItem {
                        title: qsTrId("sideBar.general")
                        icon: "assets/visual/icons/general.svg"
                        tapAction: function() {
                            if (content.bloc)
                                content.bloc.changeTab(0)
                        }
                    },
                    SideBarItem {
                        title: qsTrId("sideBar.myDevices")
                        icon: "assets/visual/icons/my_devices.svg"
                        tapAction: function() {
                            if (content.bloc)
                                content.bloc.changeTab(1)
                        }
                    }
                ]
            }

            Loader {
                id: tabLoader
                objectName: "tabLoader"
                width: parent.width - appSideBar.width
                height: parent.height
                sourceComponent: content.bloc && content.bloc.tabIndex === 1 ? content.myDevicesTab
                                                                              : content.generalTab
            }
        }

        // Over the side bar, so its shadow falls on the strip.
        AppHeader {
            id: appHeader
            objectName: "appHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            z: 1
            bloc: content.bloc
            // Where the desktop has no status area, its "Start at login" entry is offered here instead.
            // "Save diagnostics…" comes last, so the entries above keep their places.
            menuItems: {
                const items = StartAtLoginSetting.offeredInWindow ? [startAtLoginAction, logoutAction] : [logoutAction]
                if (DiagnosticsExport.available)
                    items.push(diagnosticsSaver.action)
                return items
            }
        }
    }

    // A check mark shows the entry is on; the menu stays open so the change can be seen.
    MenuAction {
        id: startAtLoginAction
        title: qsTrId("menuItems.startAtLogin")
        icon: StartAtLoginSetting.enabled ? "assets/visual/icons/check_icon.svg" : ""
        checkable: true
        checked: StartAtLoginSetting.enabled
        tapAction: function() {
            StartAtLoginSetting.setEnabled(!StartAtLoginSetting.enabled)
        }
    }

    DiagnosticsSaver {
        id: diagnosticsSaver
        objectName: "diagnosticsSaver"
    }

    MenuAction {
        id: logoutAction
        title: qsTrId("menuItems.logout")
        icon: "assets/visual/icons/exit.svg"
        tapAction: function() {
            if (content.bloc)
                content.bloc.logOut()
        }
    }
}
