import QtQuick
import Corvane.AppTheme

// A value, or the "undefined" text when it is absent.
Text {
    id: label

    // undefined or null for an absent value.
    property var value: undefined
    readonly property bool isUndefined: label.value === undefined || label.value === null

    text: label.isUndefined ? qsTrId("common.undefined") : label.value
    textFormat: Text.PlainText
    font: AppTheme.font(18, 800)
    color: AppTheme.colors.primaryText
    elide: Text.ElideRight
}
