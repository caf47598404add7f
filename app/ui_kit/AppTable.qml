import QtQuick
import QtQuick.Controls
import Corvane.AppTheme
import Corvane.UiKit

// A table with a fixed header row; the data rows scroll under it. Rows and header are 60 high,
// 24 of margin at the outer edges and 10 between columns, a divider line above every data row.
// Rows come from `rows`, or from `model` with `cells`; either way only the rows on screen are built.
Item {
    id: table

    required property AppTableHeader header
    property list<AppTableRow> rows
    // A list model in place of `rows`, for long lists: nothing is made per row until it is on screen.
    // Each model row gives its value as the role "item".
    property QtObject model: null
    // With `model`: one cell view per column, in column order, made as AppTableRow's cells are.
    property list<Component> cells
    // What assistive tools call the table, and each row: a function of the row's item giving one line
    // that tells the row from the others. Without it a row is named by nothing but its cells.
    property string accessibleName
    property var rowAccessibleName: null

    readonly property var columnWidths: {
        const widths = []
        for (let i = 0; i < table.header.columns.length; ++i)
            widths.push(table.header.columns[i].width)
        return ContentRules.columnWidths(table.width, widths)
    }
    readonly property int rowCount: table.model ? list.count : table.rows.length
    readonly property ListView body: list

    implicitHeight: 60 + 60 * table.rowCount
    Accessible.role: Accessible.Table
    Accessible.name: table.accessibleName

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
        model: table.model ? table.model : table.rows.length
        // Screen readers stop at a scroll bar: it says what it scrolls.
        ScrollBar.vertical: ScrollBar {
            Accessible.name: table.accessibleName
        }

        delegate: Item {
            id: rowView
            required property int index
            required property var model
            readonly property AppTableRow row: table.model ? null : table.rows[rowView.index]
            // What the row's cells show, and their views in column order.
            readonly property var item: table.model ? rowView.model.item
                                                    : (rowView.row ? rowView.row.item : undefined)
            readonly property var cells: table.model ? table.cells : (rowView.row ? rowView.row.cells : [])
            width: list.width
            height: 60
            Accessible.role: Accessible.Row
            Accessible.name: typeof table.rowAccessibleName === "function" && rowView.item !== undefined
                             ? table.rowAccessibleName(rowView.item) : ""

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
                    model: rowView.cells.length
                    delegate: AppTableCell {
                        id: cell
                        required property int index
                        width: table.columnWidths[cell.index] ?? 0
                        height: rowView.height
                        Loader {
                            id: cellLoader
                            width: cell.width - 20
                            sourceComponent: rowView.cells[cell.index]
                            onLoaded: {
                                const view = cellLoader.item
                                // Bound, not copied: new rows of the same length keep the delegates
                                // and their loaded cells, and only the row behind them changes.
                                if (view.hasOwnProperty("item"))
                                    view.item = Qt.binding(function() { return rowView.item })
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
