import QtQml
import Corvane.UiKit

// A menu entry: title, icon asset path, and the action run with the entry's view when it is tapped.
MenuItem {
    property string title
    property string icon
    property var tapAction: null
}
