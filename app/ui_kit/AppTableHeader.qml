import QtQuick
import Corvane.UiKit

// The table's header: the titles' font and colour and the columns in order.
QtObject {
    property font textStyle
    property color textColor: "#767676"
    property list<AppTableColumn> columns
}
