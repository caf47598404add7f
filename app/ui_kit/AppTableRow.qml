import QtQml

// One table row: its item and one cell view per column, in column order. Each cell component gets
// `item` and `column` as it is created.
QtObject {
    property var item
    property list<Component> cells
}
