import QtQuick
import QtQuick.Controls
import Corvane.AppTheme
import Corvane.UiKit

// A table with a fixed header row; the data rows scroll under it. Rows and header are 60 high,
// 24 of margin at the outer edges and 10 between columns, a divider line above every data row.
Item {
    id: table

    required property AppTableHeader header
    property list<AppTableRow> rows

    readonly property var columnWidths: {
        const widths = []
        for (let i = 0; i < table.header.columns.length; ++i)
            widths.push(table.header.columns[i].width)
        return ContentRules.columnWidths(table.width, widths)
    }
    readonly property int rowCount: table.rows.length
    readonly property ListView body: list

    implicitHeight: 60 + 60 * table.rows.length

    Rectangle {
        id: headerRow
        objectName: "tableHeader"
        z: 1
        width: parent.width
        height: 60
        color: AppTheme.colors.table

        Row {
            anchors.fill: parent
            leftPadding: 24
            rightPadding: 24
            spacing: 10
            Repeater {
                model: table.header.columns.length
                delegate: AppTableCell {
                    required property int index
                    width: table.columnWidths[index] ?? 0
                    height: headerRow.height
                    Text {
                        width: Math.min(implicitWidth, parent.width)
                        text: table.header.columns[index].title
                        font: table.header.textStyle
                        color: table.header.textColor
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "tableBody"
        anchors.top: headerRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: table.rows.length
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: rowView
            required property int index
            readonly property AppTableRow row: table.rows[index]
            width: list.width
            height: 60

            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.colors.divider
            }

            Row {
                anchors.fill: parent
                leftPadding: 24
                rightPadding: 24
                spacing: 10
                Repeater {
                    model: rowView.row ? rowView.row.cells.length : 0
                    delegate: AppTableCell {
                        required property int index
                        width: table.columnWidths[index] ?? 0
                        height: rowView.height
                        Loader {
                            width: parent.width
                            sourceComponent: rowView.row.cells[index]
                            onLoaded: {
                                if (item.hasOwnProperty("item"))
                                    item.item = rowView.row.item
                                if (item.hasOwnProperty("column"))
                                    item.column = index
                            }
                        }
                    }
                }
            }
        }
    }
}
