import QtQuick
import Corvane.AppTheme
import Corvane.UiKit

// The table's header: the titles' font and colour and the columns in order.
QtObject {
    property font textStyle
    property color textColor: AppTheme.colors.secondaryText
    property list<AppTableColumn> columns
}
