import QtQuick
import Corvane.Features.Home

// The footer under every page.
AppFooterWidget {
    objectName: "footerFrame"
}
