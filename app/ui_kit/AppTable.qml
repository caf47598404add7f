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
                    id: headerCell
                    required property int index
                    width: table.columnWidths[headerCell.index] ?? 0
                    height: headerRow.height
                    Text {
                        width: Math.min(implicitWidth, headerCell.width - 20)
                        text: table.header.columns[headerCell.index].title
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
                        id: cell
                        required property int index
                        width: table.columnWidths[cell.index] ?? 0
                        height: rowView.height
                        Loader {
                            id: cellLoader
                            width: cell.width - 20
                            sourceComponent: rowView.row.cells[cell.index]
                            onLoaded: {
                                const view = cellLoader.item
                                // Bound, not copied: new rows of the same length keep the delegates
                                // and their loaded cells, and only the row behind them changes.
                                if (view.hasOwnProperty("item"))
                                    view.item = Qt.binding(function() { return rowView.row ? rowView.row.item : undefined })
                                if (view.hasOwnProperty("column"))
                                    view.column = cell.index
                            }
                        }
                    }
                }
            }
        }
    }
}
