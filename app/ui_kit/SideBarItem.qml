import QtQml

// One entry of the side bar: title, icon asset path and the action run when it is tapped.
QtObject {
    property string title
    property string icon
    // Called with the tapped view.
    property var tapAction: null
}
