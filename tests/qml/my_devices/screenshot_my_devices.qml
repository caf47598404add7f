import QtQuick
import QtTest
import Corvane.AppTheme
import Corvane.Features.MyDevices
import Corvane.Testing

// Not run by CTest: a picture of the tab for looking at. Run it by hand with
//   tst_my_devices_qml -input <this file>
// and it writes my_devices.png and my_devices_three.png into the folder named by CORVANE_SCREENSHOT_DIR (default: the temp folder).
Rectangle {
    id: root
    width: 1100
    height: 620
    color: AppTheme.colors.primary

    Component {
        id: screenComponent
        MyDevicesScreen {
            anchors.fill: parent
            blocs: FakeDevices.blocs
        }
    }

    TestCase {
        name: "MyDevicesScreenshot"
        when: windowShown

        function shoot(count, fileName) {
            FakeDevices.reset()
            FakeDevices.answer(count)
            const screen = createTemporaryObject(screenComponent, root)
            tryVerify(function() { return findChild(screen, "myDevicesContent") !== null })
            wait(200)
            const path = FakeDevices.screenshotPath(fileName)
            grabImage(root).save(path)
            verify(FakeDevices.fileExists(path), path)
        }

        function test_manyDevices() {
            shoot(12, "my_devices.png")
        }

        function test_threeDevices() {
            shoot(3, "my_devices_three.png")
        }
    }
}
