import QtQuick
import QtQuick.Shapes
import Corvane.AppTheme
import Corvane.UiKit

// An indeterminate circular progress indicator in the accent red, no track; stroke a tenth of the
// diameter.
Item {
    id: loader

    enum Size { Big, Medium, Small, ExtraSmall }

    property int size: AppLoader.Medium
    readonly property real diameter: ContentRules.loaderDiameter(loader.size)
    readonly property real strokeWidth: loader.diameter / 10

    implicitWidth: loader.diameter
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTrId("accessibility.loading")
    implicitHeight: loader.diameter

    Item {
        id: spinner
        anchors.centerIn: parent
        width: loader.diameter
        height: loader.diameter

        property real sweep

        Shape {
            id: arc
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: AppTheme.colors.accent
                strokeWidth: loader.strokeWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: spinner.width / 2
                    centerY: spinner.height / 2
                    radiusX: (spinner.width - loader.strokeWidth) / 2
                    radiusY: (spinner.height - loader.strokeWidth) / 2
                    startAngle: -90
                    sweepAngle: spinner.sweep
                }
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1300
            loops: Animation.Infinite
            running: loader.visible
        }

        SequentialAnimation on sweep {
            loops: Animation.Infinite
            running: loader.visible
            NumberAnimation { from: 30; to: 270; duration: 700; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 270; to: 30; duration: 700; easing.type: Easing.InOutCubic }
        }
    }
}
