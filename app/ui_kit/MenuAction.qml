import QtQml
import Corvane.UiKit

// A menu entry: title, icon asset path, and the action run with the entry's view when it is tapped. A
// checkable entry tells assistive tools whether it is on; its icon shows that to the eye.
MenuItem {
    property string title
    property string icon
    property var tapAction: null
    property bool checkable: false
    property bool checked: false
}
