import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// A ServiceItem followed by the result of an asynchronous source: the loader while it runs (or when
// it yields nothing), an error icon when it fails, otherwise the view `builder` makes of the value.
Row {
    id: row

    property string title
    // A promise-like object (anything with then(onValue, onError)), or a plain value.
    property var source: undefined
    property Component builder: null
    // The value as words for assistive tools; the builder's view may show it otherwise.
    property string accessibleValue
    readonly property var value: row._value
    readonly property bool hasValue: row._value !== undefined && row._value !== null
    readonly property bool hasError: row._error

    property var _value: undefined
    property bool _error: false
    property int _generation: 0

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: row.title + " " + (row._error ? qsTrId("accessibility.unavailable")
                                                  : row.hasValue ? row.accessibleValue : qsTrId("accessibility.loading"))

    function _follow() {
        const generation = ++row._generation
        row._value = undefined
        row._error = false
        const source = row.source
        if (source === undefined || source === null)
            return
        if (typeof source.then !== "function") {
            row._value = source
            return
        }
        source.then(function(value) {
            if (generation === row._generation)
                row._value = value
        }, function() {
            if (generation === row._generation)
                row._error = true
        })
    }

    onSourceChanged: row._follow()
    Component.onCompleted: row._follow()

    ServiceItem {
        anchors.verticalCenter: parent.verticalCenter
        title: row.title
    }

    Loader {
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: row._error ? errorIcon : (row.hasValue ? row.builder : spinner)
        property var value: row._value
    }

    Component {
        id: spinner
        AppLoader { size: AppLoader.ExtraSmall }
    }

    Component {
        id: errorIcon
        Item {
            implicitWidth: 20
            implicitHeight: 20
            Rectangle {
                anchors.centerIn: parent
                width: 16
                height: 16
                radius: 8
                color: "transparent"
                border.color: AppTheme.colors.error
                border.width: 2
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 3.5
                    width: 2
                    height: 5
                    radius: 1
                    color: AppTheme.colors.error
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 10
                    width: 2
                    height: 2
                    radius: 1
                    color: AppTheme.colors.error
                }
            }
        }
    }
}
