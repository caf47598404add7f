import QtQuick
import QtTest
import Corvane.AppTheme
import Corvane.Features.General
import Corvane.Testing

Item {
    id: root
    width: 1100
    height: 900

    // Indices of ConnectivityKind and ServerConnectionStatus.
    readonly property int none: 0
    readonly property int wifi: 2
    readonly property int connected: 0
    readonly property int connecting: 1
    readonly property int disconnected: 2
    readonly property int waitingToRetry: 3

    // Indices of ConnectionLossCause.
    readonly property int noLoss: 0
    readonly property int networkLost: 1
    readonly property int refused: 2
    readonly property int authenticationRefused: 9
    readonly property int noPingAnswer: 10

    readonly property var zagreb: ({ ip: "203.0.113.7", city: "Zagreb", country: "Croatia", countryCode: "hr" })

    Component {
        id: screenComponent
        GeneralScreen {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: test
        name: "GeneralTab"
        when: windowShown

        property var bloc: null
        property var screen: null

        function init() {
            test.bloc = ConnectionFeed.newBloc()
            test.screen = screenComponent.createObject(root, { bloc: test.bloc })
        }

        function cleanup() {
            test.screen.destroy()
            test.screen = null
            test.bloc.close()
            test.bloc = null
        }

        function child(name, parent) {
            const found = findChild(parent || test.screen, name)
            verify(found !== null, "no " + name)
            return found
        }

        function translated(key) {
            const text = qsTrId(key)
            verify(text !== key, "no text for " + key)
            return text
        }

        function test_onlyTheMapBeforeTheFirstRecord() {
            verify(child("worldMap").visible)
            compare(findChild(test.screen, "GeneralContent"), null)
            ConnectionFeed.push(root.wifi, root.connecting, null)
            verify(child("GeneralContent").visible)
            verify(child("worldMap").visible)
        }

        function test_states_data() {
            const red = "#c63031", grey = "#868686", green = "#26bf6a"
            return [
                { tag: "no network, disconnected", connectivity: root.none, status: root.disconnected, data: null,
                  statusKey: "generalScreen.internetConnectionNone", statusLoader: false, ring: red,
                  inside: "generalScreen.internedNotConnected", card: "undefined" },
                { tag: "no network, waiting to retry", connectivity: root.none, status: root.waitingToRetry,
                  data: null, statusKey: "generalScreen.internetConnectionNone", statusLoader: false, ring: red,
                  inside: "generalScreen.internedNotConnected", card: "undefined" },
                { tag: "no network, connecting", connectivity: root.none, status: root.connecting, data: null,
                  statusKey: "generalScreen.internetConnectionNone", statusLoader: true, ring: red,
                  inside: "generalScreen.internedNotConnected", card: "hidden" },
                { tag: "no network, connected, no data", connectivity: root.none, status: root.connected, data: null,
                  statusKey: "generalScreen.internetConnectionNone", statusLoader: false, ring: red,
                  inside: "loader", card: "hidden" },
                { tag: "no network, connected, data", connectivity: root.none, status: root.connected,
                  data: root.zagreb, statusKey: "generalScreen.internetConnectionNone", statusLoader: false,
                  ring: red, inside: "generalScreen.internedNotConnected", card: "shown" },
                { tag: "network, disconnected", connectivity: root.wifi, status: root.disconnected, data: null,
                  statusKey: "generalScreen.noServerConnection", statusLoader: false, ring: red,
                  inside: "generalScreen.internedConnected", card: "undefined" },
                { tag: "network, connecting", connectivity: root.wifi, status: root.connecting, data: null,
                  statusKey: "generalScreen.connectingToTheServer", statusLoader: true, ring: red,
                  inside: "generalScreen.internedConnected", card: "hidden" },
                { tag: "network, waiting to retry", connectivity: root.wifi, status: root.waitingToRetry, data: null,
                  statusKey: "generalScreen.connectingToTheServer", statusLoader: true, ring: red,
                  inside: "generalScreen.internedConnected", card: "hidden" },
                { tag: "network, connected, no data", connectivity: root.wifi, status: root.connected, data: null,
                  statusKey: "generalScreen.connectedToTheServer", statusLoader: false, ring: grey,
                  inside: "loader", card: "hidden" },
                { tag: "network, connected, data", connectivity: root.wifi, status: root.connected,
                  data: root.zagreb, statusKey: "generalScreen.connectedToTheServer", statusLoader: false,
                  ring: green, inside: "generalScreen.internedConnected", card: "shown" },
                { tag: "network, connected, the backend's error", connectivity: root.wifi, status: root.connected,
                  data: null, serverException: true, statusKey: "generalScreen.connectedToTheServer",
                  statusLoader: false, ring: grey, inside: "generalScreen.internedConnected", card: "undefined" },
            ]
        }

        function test_states(row) {
            ConnectionFeed.push(row.connectivity, row.status, row.data, row.serverException === true)

            compare(child("statusText").text, translated(row.statusKey))
            compare(child("statusLoader").visible, row.statusLoader)

            const ring = child("connectionRing")
            verify(Qt.colorEqual(ring.border.color, row.ring), "ring " + ring.border.color)
            compare(ring.border.width, 20)
            compare(ring.width, 280)

            const insideLoader = child("ringLoader")
            const insideText = child("ringText")
            if (row.inside === "loader") {
                verify(insideLoader.visible)
                verify(!insideText.visible)
                compare(insideLoader.width, 36)
            } else {
                verify(!insideLoader.visible)
                verify(insideText.visible)
                compare(insideText.text, translated(row.inside))
                // The text's lower corners stay inside the ring's white disc.
                const left = insideText.mapToItem(ring, (insideText.width - insideText.paintedWidth) / 2,
                                                  insideText.height)
                const inner = ring.width / 2 - ring.border.width
                for (const x of [left.x, left.x + insideText.paintedWidth]) {
                    const dx = x - ring.width / 2, dy = left.y - ring.height / 2
                    verify(Math.sqrt(dx * dx + dy * dy) <= inner, "text runs into the ring at x " + x)
                }
            }

            const card = child("connectionCard")
            compare(card.visible, row.card !== "hidden")
            if (row.card === "hidden")
                return
            const ip = child("rowValue", child("ipRow"))
            const location = child("rowValue", child("locationRow"))
            const flag = child("rowFlag", child("locationRow"))
            if (row.card === "undefined") {
                compare(ip.text, translated("common.undefined"))
                compare(location.text, translated("common.undefined"))
                verify(!flag.visible)
            } else {
                compare(ip.text, "203.0.113.7")
                compare(location.text, "Zagreb, Croatia")
                verify(flag.visible)
            }
        }

        function test_locationText_data() {
            return [
                { tag: "city and country", city: "Zagreb", country: "Croatia", code: "hr", text: "Zagreb, Croatia",
                  flag: true },
                { tag: "city only", city: "Zagreb", country: null, code: null, text: "Zagreb", flag: false },
                { tag: "country only", city: null, country: "Croatia", code: "hr", text: "Croatia", flag: true },
                { tag: "code only", city: null, country: null, code: "hr", text: null, flag: true },
            ]
        }

        function test_locationText(row) {
            ConnectionFeed.push(root.wifi, root.connected,
                                { ip: "192.0.2.1", city: row.city, country: row.country, countryCode: row.code })
            const locationRow = child("locationRow")
            compare(child("rowValue", locationRow).text, row.text === null ? translated("common.undefined") : row.text)
            compare(child("rowFlag", locationRow).visible, row.flag)
        }

        function flagOf(code) {
            ConnectionFeed.push(root.wifi, root.connected,
                                { ip: "192.0.2.1", city: "Somewhere", country: null, countryCode: code })
            return child("rowFlag", child("locationRow"))
        }

        function test_flagCodeIgnoresCase() {
            const lower = String(child("flagImage", flagOf("de")).source)
            const upper = String(child("flagImage", flagOf("DE")).source)
            verify(lower.length > 0)
            compare(upper, lower)
            const flag = flagOf("De")
            verify(flag.visible)
            compare(flag.width, 32)
            compare(flag.height, 22)
            compare(child("flagImage", flag).width, 30)
            compare(child("flagImage", flag).height, 20)
            tryCompare(child("flagImage", flag), "status", Image.Ready)
        }

        function test_unknownFlagTakesNoSpace() {
            const flag = flagOf("zz")
            verify(!flag.visible)
            compare(flag.width, 0)
            const value = child("rowValue", child("locationRow"))
            // The value row holds the text alone: no gap, no flag (the row lays out on the next polish).
            tryCompare(value.parent, "width", value.width)
        }

        function test_greyRingFollowsThePalette() {
            ConnectionFeed.push(root.wifi, root.connected, null)
            verify(Qt.colorEqual(child("connectionRing").border.color, "#868686"))
            verify(Qt.colorEqual(test.bloc.view.ringColorIn(AppTheme.darkTheme.colors), "#767676"))
            verify(Qt.colorEqual(test.bloc.view.ringColorIn(AppTheme.lightTheme.colors), "#868686"))
        }

        function test_contentFollowsEveryRecord() {
            ConnectionFeed.push(root.wifi, root.connected, null)
            verify(child("ringLoader").visible)
            verify(!child("connectionCard").visible)
            ConnectionFeed.push(root.wifi, root.connected, root.zagreb)
            verify(!child("ringLoader").visible)
            verify(child("connectionCard").visible)
            compare(child("connectionCard").width, 350)
            ConnectionFeed.push(root.wifi, root.waitingToRetry, null)
            verify(!child("connectionCard").visible)
            verify(child("statusLoader").visible)
        }
    
        function test_whyOffline_data() {
            return [
                { tag: "all well", connectivity: root.wifi, status: root.connected, data: root.zagreb,
                  cause: root.refused, key: "" },
                { tag: "before the first connection", connectivity: root.wifi, status: root.connecting,
                  data: null, cause: root.noLoss, key: "" },
                { tag: "no network", connectivity: root.none, status: root.waitingToRetry, data: null,
                  cause: root.networkLost, key: "generalScreen.whyOffline.noNetwork" },
                { tag: "refused", connectivity: root.wifi, status: root.waitingToRetry, data: null,
                  cause: root.refused, key: "generalScreen.whyOffline.serverRefused" },
                { tag: "sign-in refused", connectivity: root.wifi, status: root.connecting, data: null,
                  cause: root.authenticationRefused, key: "generalScreen.whyOffline.authenticationRefused" },
                { tag: "ping not answered", connectivity: root.wifi, status: root.waitingToRetry, data: null,
                  cause: root.noPingAnswer, key: "generalScreen.whyOffline.noPingAnswer" },
                { tag: "the backend's error", connectivity: root.wifi, status: root.connected, data: null,
                  serverException: true, cause: root.noLoss, key: "generalScreen.whyOffline.serverError" },
                { tag: "no device status yet", connectivity: root.wifi, status: root.connected, data: null,
                  cause: root.noLoss, key: "generalScreen.whyOffline.waitingForDeviceStatus" },
            ]
        }

        function test_whyOffline(row) {
            ConnectionFeed.push(row.connectivity, row.status, row.data, row.serverException === true, row.cause)
            const line = child("whyOfflineText")
            compare(line.visible, row.key !== "")
            compare(line.Accessible.ignored, row.key === "")
            if (row.key !== "") {
                compare(line.text, translated(row.key))
                compare(line.Accessible.name, line.text)
                compare(line.Accessible.role, Accessible.StaticText)
                // In the gap between the status line and the ring.
                const status = child("statusText")
                const ring = child("connectionRing")
                const top = line.mapToItem(test.screen, 0, 0).y
                verify(top >= status.mapToItem(test.screen, 0, status.height).y, "over the status line")
                verify(top + line.height <= ring.mapToItem(test.screen, 0, 0).y, "over the ring")
            }
        }
    }
}
