import QtQuick
import Corvane.UiKit

// Paints a box whose fill follows a colour animation's progress between two colours.
Rectangle {
    id: box

    // Progress of the colour animation, 0 (fromColor) to 1 (toColor).
    property real progress: 0
    property var fromColor: undefined
    property var toColor: undefined

    color: GestureRules.blendOf(box.fromColor, box.toColor, box.progress)
}
