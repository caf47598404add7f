import QtQuick
import QtTest
import Corvane.AppTheme
import Corvane.Client
import Corvane.Testing

// The update dialog draws with the theme: its fonts and its palette, like the pages under it.
Item {
    id: root
    width: 800
    height: 500

    Component {
        id: dialogComponent
        UpdateDialog {}
    }

    TestCase {
        name: "UpdateDialog"
        when: windowShown

        property var dialog: null

        function init() {
            UpdateOffer.reset()
            dialog = createTemporaryObject(dialogComponent, root, { prompt: UpdateOffer.prompt })
            UpdateOffer.offer("1.1.0", false)
            tryCompare(dialog, "opened", true)
        }

        function child(name) {
            const found = findChild(dialog.contentItem, name)
            verify(found !== null, "no " + name)
            return found
        }

        function test_textsInTheThemeFont_data() {
            return [
                { tag: "title", name: "updateTitle", size: 18, weight: Font.Bold },
                { tag: "message", name: "updateMessage", size: 14, weight: Font.Normal },
            ]
        }
        function test_textsInTheThemeFont(data) {
            const text = child(data.name)
            compare(text.font.family, AppTheme.fontFamily)
            compare(text.font.pixelSize, data.size)
            compare(text.font.weight, data.weight)
        }

        function test_buttonsInTheThemeFont() {
            const later = child("updateLaterButton")
            verify(later.visible)
            compare(later.font.family, AppTheme.fontFamily)
            const download = child("updateDownloadButton")
            verify(download.visible)
            compare(download.contentItem.font.family, AppTheme.fontFamily)
            compare(download.contentItem.font.pixelSize, 14)
        }

        function test_colorsFromThePalette() {
            const colors = AppTheme.colors
            verify(Qt.colorEqual(dialog.background.color, colors.primary))
            verify(Qt.colorEqual(dialog.background.border.color, colors.dialogOutline))
            verify(Qt.colorEqual(child("updateTitle").color, colors.primaryText))
            verify(Qt.colorEqual(child("updateMessage").color, colors.dialogText))
            verify(Qt.colorEqual(child("updateProgress").color, colors.progressTrack))
            verify(Qt.colorEqual(child("updateProgressFill").color, colors.accent))
            const download = child("updateDownloadButton")
            verify(Qt.colorEqual(download.contentItem.color, colors.onAccent))
            verify(Qt.colorEqual(download.background.color, colors.accent))
        }
    }
}
