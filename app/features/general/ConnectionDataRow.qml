import QtQuick
import Corvane.AppTheme
import Corvane.Features.General

// Title on the left three eighths; the value, and a flag after it when one is given, on the rest.
Item {
    id: row

    required property string title
    property var value
    // Empty for none; an unknown code shows no flag either.
    property string flagCode

    readonly property real titleWidth: row.width * 3 / 8
    readonly property real valueWidth: row.width - row.titleWidth

    Accessible.role: Accessible.StaticText
    Accessible.name: row.title + ": " + (row.value === undefined || row.value === null ? qsTrId("common.undefined")
                                                                                       : String(row.value))
    implicitHeight: Math.max(titleText.implicitHeight, valueRow.implicitHeight)

    Text {
        id: titleText
        objectName: "rowTitle"
        anchors.verticalCenter: parent.verticalCenter
        width: row.titleWidth
        text: row.title
        font: AppTheme.font(16, 500)
        color: AppTheme.colors.secondaryText
        elide: Text.ElideRight
    }

    Row {
        id: valueRow
        x: row.titleWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        UndefinedText {
            id: valueText
            objectName: "rowValue"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.valueWidth - (flag.visible ? flag.width + valueRow.spacing : 0))
            value: row.value
        }

        CountryFlagWidget {
            id: flag
            objectName: "rowFlag"
            anchors.verticalCenter: parent.verticalCenter
            countryCode: row.flagCode
        }
    }
}
