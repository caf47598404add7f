import QtQuick
import QtQuick.Dialogs
import Corvane.Core
import Corvane.UiKit

// "Save diagnostics…": asks where with the platform's save dialog, then writes the file there. Place it
// in the page and put its action in a menu.
Item {
    id: saver

    readonly property MenuAction action: MenuAction {
        title: qsTrId("menuItems.saveDiagnostics")
        tapAction: function() {
            saver.open()
        }
    }
    readonly property FileDialog dialog: fileDialog

    function open() {
        fileDialog.selectedFile = DiagnosticsExport.suggestedFile()
        fileDialog.open()
    }

    FileDialog {
        id: fileDialog
        objectName: "diagnosticsFileDialog"
        title: qsTrId("diagnostics.saveTitle")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: [qsTrId("diagnostics.textFiles") + " (*.txt)"]
        onAccepted: DiagnosticsExport.save(fileDialog.selectedFile)
    }
}
