import QtQuick
import QtTest
import Corvane.AppTheme
import Corvane.Client
import Corvane.Testing

// Not run by CTest: a picture of the dialog for looking at. Run it by hand with
//   tst_update_dialog_qml -input <this file>
// and it writes update_dialog.png into the folder named by CORVANE_SCREENSHOT_DIR (default: the temp folder).
Rectangle {
    id: root
    width: 800
    height: 500
    color: AppTheme.colors.primary

    Component {
        id: dialogComponent
        UpdateDialog {}
    }

    TestCase {
        name: "UpdateDialogScreenshot"
        when: windowShown

        function test_offered() {
            UpdateOffer.reset()
            const dialog = createTemporaryObject(dialogComponent, root, { prompt: UpdateOffer.prompt })
            UpdateOffer.offer("1.1.0", false)
            tryCompare(dialog, "opened", true)
            wait(200)
            const path = UpdateOffer.screenshotPath("update_dialog.png")
            grabImage(root).save(path)
            verify(UpdateOffer.fileExists(path), path)
        }
    }
}
