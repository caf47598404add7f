import QtQml

// The base of menu entries.
QtObject {
}
