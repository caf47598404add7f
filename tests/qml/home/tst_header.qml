import QtQuick
import QtTest
import Corvane.Features.Home
import Corvane.Testing
import Corvane.UiKit

Item {
    id: root
    width: 1280
    height: 800

    property int taps: 0

    Component {
        id: userInfoComponent
        UserInfo {
            name: "Mira Kovac"
        }
    }

    HeaderItem {
        id: header
        x: 1000
        y: 16
        name: "Mira Kovac"
        items: [
            MenuAction {
                title: "Log out"
                icon: "assets/visual/icons/exit.svg"
                tapAction: function() { root.taps++ }
            }
        ]
    }

    TestCase {
        name: "Header"
        when: windowShown

        function test_jobTitleRow_data() {
            return [
                { tag: "no job title: the name alone, no gap", hasJobTitle: false },
                { tag: "job title 2 below the name", hasJobTitle: true }
            ]
        }
        function test_jobTitleRow(data) {
            const info = createTemporaryObject(userInfoComponent, root,
                                               { hasJobTitle: data.hasJobTitle, jobTitle: "Engineer" })
            const texts = findChild(info, "userInfoTexts")
            const name = findChild(info, "userName")
            const job = findChild(info, "userJobTitle")
            compare(job.visible, data.hasJobTitle)
            if (data.hasJobTitle)
                compare(texts.height, name.height + 2 + job.height)
            else
                compare(texts.height, name.height)
            // The name and title are centred beside the picture as one block.
            compare(info.height, Math.max(50, texts.height))
        }

        function test_longTextsEndWithAnEllipsis() {
            const info = createTemporaryObject(userInfoComponent, root,
                                               { name: "Maximiliane Konstantinopoulou-Vandersteenhoven",
                                                 hasJobTitle: true, jobTitle: "Principal Engineer of Everything" })
            const texts = findChild(info, "userInfoTexts")
            compare(texts.width, 200)
            verify(findChild(info, "userName").truncated)
            verify(findChild(info, "userJobTitle").truncated)
        }

        function test_pictureFallsBackToTheGeneralIcon_data() {
            return [
                { tag: "no address", url: "" },
                { tag: "failing address", url: "http://127.0.0.1:9/missing.png" }
            ]
        }
        function test_pictureFallsBackToTheGeneralIcon(data) {
            const info = createTemporaryObject(userInfoComponent, root, { pictureUrl: data.url })
            compare(info.picture.size, 50)
            compare(info.picture.placeholder, "assets/visual/icons/general.svg")
            compare(info.picture.requested, data.url.length > 0)
            if (data.url.length > 0)
                tryVerify(function() { return info.picture.status === Image.Error }, 5000)
            verify(info.picture.placeholderShown)
        }

        function test_arrowTurnsWhileTheMenuIsOpen() {
            compare(header.menuWidth, 200)
            compare(header.arrowRotation, 0)
            mouseClick(header)
            verify(header.isMenuOpen)
            // Animated over 200 ms: not there at once.
            verify(header.arrowRotation < 180)
            tryCompare(header, "arrowRotation", 180, 1000)
            mouseClick(root, 100, 700)
            tryCompare(header, "isMenuOpen", false, 1000)
            verify(header.arrowRotation > 0)
            tryCompare(header, "arrowRotation", 0, 1000)
        }

        function test_menuIsPlacedWithItsMargins() {
            mouseClick(header)
            tryCompare(header, "menuVisible", true)
            const menu = header.menu
            const topLeft = menu.mapToItem(null, 0, 0)
            const anchor = header.mapToItem(null, 0, 0)
            compare(menu.width, 200)
            compare(topLeft.y, anchor.y + header.height + 10)
            mouseClick(findChild(menu, "menuAction"))
            compare(root.taps, 1)
            mouseClick(root, 100, 700)
            tryCompare(header, "menuVisible", false, 1000)
        }
    }
}
