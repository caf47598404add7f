import QtQml

// A table column: its title and, optionally, a fixed width (otherwise it shares the free width).
QtObject {
    property string title
    property var width: undefined
}
