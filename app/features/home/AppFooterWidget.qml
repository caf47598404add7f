import QtQuick
import Corvane.AppTheme
import Corvane.Features.Home
import Corvane.UiKit

// The bar under every page: the application's version at the left, the support label at the right.
// Both labels are inert.
AppShadowBox {
    id: footer

    property PackageInfoManager packageInfo: null
    // The reading started when the footer is built; without a manager nothing can come, which is a
    // failure to show.
    readonly property var appInfo: footer._appInfo
    readonly property Item versionItem: version
    readonly property Item supportItem: support

    property var _appInfo: undefined

    Accessible.role: Accessible.StatusBar
    Accessible.name: qsTrId("footer.title")
    implicitHeight: Math.max(version.implicitHeight, support.implicitHeight) + 24

    Component.onCompleted: {
        footer._appInfo = footer.packageInfo ? footer.packageInfo.getAppInfo() : {
            then: function(onValue, onError) {
                onError("No application information")
            }
        }
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 12
        anchors.bottomMargin: 12

        ServiceItemFutureContent {
            id: version
            objectName: "footerVersion"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            title: qsTrId("common.version")
            source: footer._appInfo
            accessibleValue: version.hasValue ? version.value.version + " (" + version.value.buildNumber + ")" : ""
            builder: Component {
                Text {
                    objectName: "footerVersionText"
                    text: version.value.version + " (" + version.value.buildNumber + ")"
                    font: AppTheme.font(14, 400)
                    color: AppTheme.theme.schemePrimary
                }
            }
        }

        ServiceItem {
            id: support
            objectName: "footerSupport"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            title: qsTrId("common.support")
        }
    }
}
