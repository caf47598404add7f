import QtQuick
import QtTest
import Corvane.Features.Home
import Corvane.Testing
import Corvane.UiKit

Item {
    id: root
    width: 1150
    height: 200

    Component {
        id: footerComponent
        AppFooterWidget {
            width: root.width
        }
    }

    TestCase {
        name: "Footer"
        when: windowShown

        function makeFooter(mode) {
            const footer = createTemporaryObject(footerComponent, root,
                                                 { packageInfo: mode ? HomeTesting.makePackageInfo(mode) : null })
            verify(footer)
            return footer
        }

        function test_loaderWhileReading() {
            const footer = makeFooter("pending")
            const version = footer.versionItem
            wait(50)
            verify(!version.hasValue)
            verify(!version.hasError)
            verify(findLoader(version) !== null)
            compare(findChild(footer, "footerVersionText"), null)
        }

        function findLoader(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child instanceof AppLoader)
                    return child
                const inner = findLoader(child)
                if (inner)
                    return inner
            }
            return null
        }

        function test_errorIconWhenReadingFails_data() {
            return [
                { tag: "the platform fails", mode: "fail" },
                { tag: "no information service", mode: "" }
            ]
        }
        function test_errorIconWhenReadingFails(data) {
            const footer = makeFooter(data.mode)
            tryVerify(function() { return footer.versionItem.hasError })
            compare(findLoader(footer.versionItem), null)
            compare(findChild(footer, "footerVersionText"), null)
        }

        function test_versionAndBuildNumber() {
            const footer = makeFooter("ok")
            tryVerify(function() { return findChild(footer, "footerVersionText") !== null })
            compare(findChild(footer, "footerVersionText").text, "1.2.0 (17)")
            compare(findLoader(footer.versionItem), null)
        }

        function test_paddingAndEnds() {
            const footer = makeFooter("ok")
            const version = footer.versionItem.mapToItem(footer, 0, 0)
            const support = footer.supportItem.mapToItem(footer, 0, 0)
            compare(version.x, 32)
            compare(support.x + footer.supportItem.width, footer.width - 32)
            compare(footer.height, Math.max(footer.versionItem.height, footer.supportItem.height) + 24)
        }

        // Neither label reacts: no feedback on hover or press, no cursor of its own, no tap.
        function test_labelsAreInert_data() {
            return [ { tag: "support", item: "support" }, { tag: "version", item: "version" } ]
        }
        function test_labelsAreInert(data) {
            const footer = makeFooter("ok")
            const label = data.item === "support" ? footer.supportItem
                                                  : footer.versionItem.children[0]
            verify(!label.interactive)
            const pointer = findChild(label, "gesturePointer")
            verify(!pointer.visible && !pointer.enabled)
            const tapSpy = createTemporaryObject(spyComponent, root, { target: label, signalName: "tapped" })
            const enterSpy = createTemporaryObject(spyComponent, root, { target: label, signalName: "entered" })
            mouseMove(label, label.width / 2, label.height / 2)
            mousePress(label, label.width / 2, label.height / 2)
            wait(200)
            compare(label.contentOpacity, 1)
            compare(label.fadeProgress, 0)
            mouseRelease(label, label.width / 2, label.height / 2)
            mouseClick(label)
            compare(tapSpy.count, 0)
            compare(enterSpy.count, 0)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
