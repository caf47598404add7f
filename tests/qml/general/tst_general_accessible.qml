import QtQuick
import QtTest
import Corvane.Features.General
import Corvane.Testing

// What the General tab tells assistive tools: the status line is a live status whose name follows
// every record, the ring an indicator whose description names the state its colour shows, the card's
// rows and the flag named.
Item {
    id: root
    width: 1100
    height: 900

    // Indices of ConnectivityKind and ServerConnectionStatus.
    readonly property int none: 0
    readonly property int wifi: 2
    readonly property int connected: 0
    readonly property int connecting: 1
    readonly property int waitingToRetry: 3

    Component {
        id: screenComponent
        GeneralScreen {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        id: test
        name: "GeneralAccessible"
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

        function child(name) {
            const found = findChild(test.screen, name)
            verify(found !== null, "no " + name)
            return found
        }

        function test_statusIsALiveRegion() {
            ConnectionFeed.push(root.wifi, root.connecting, null)
            const status = child("statusText").parent
            compare(status.Accessible.role, Accessible.StatusBar)
            compare(status.Accessible.name, "Connecting to the server…")
            const ring = child("connectionRing").parent
            compare(ring.Accessible.role, Accessible.Indicator)
            compare(ring.Accessible.name, "Network connected")
            compare(ring.Accessible.description, "Connecting")
            compare(child("statusLoader").Accessible.name, "Loading")

            // The same widgets, renamed as the records come: that is what gets announced.
            ConnectionFeed.push(root.wifi, root.connected, null)
            compare(status.Accessible.name, "Connected to the server")
            compare(ring.Accessible.name, "Loading")
            compare(ring.Accessible.description, "Connected")
            ConnectionFeed.push(root.none, root.waitingToRetry, null)
            compare(status.Accessible.name, "No network")
            compare(ring.Accessible.name, "Network disconnected")
            // The ring's colour in words: red here as while connecting, but a different state.
            compare(ring.Accessible.description, "Offline")
        }

        function test_cardRowsAndFlag_data() {
            return [
                { tag: "known place", data: { ip: "203.0.113.7", city: "Zagreb", country: "Croatia", countryCode: "hr" },
                  ip: "IP address: 203.0.113.7", location: "Location: Zagreb, Croatia", flag: "Flag of HR" },
                { tag: "nothing known", data: { ip: "203.0.113.9", city: null, country: null, countryCode: null },
                  ip: "IP address: 203.0.113.9", location: "Location: Unknown", flag: "" }
            ]
        }
        function test_cardRowsAndFlag(data) {
            ConnectionFeed.push(root.wifi, root.connected, data.data)
            compare(child("ipRow").Accessible.name, data.ip)
            compare(child("ipRow").Accessible.role, Accessible.StaticText)
            compare(child("locationRow").Accessible.name, data.location)
            const flag = findChild(child("locationRow"), "rowFlag")
            compare(flag.visible, data.flag !== "")
            if (flag.visible) {
                compare(flag.Accessible.role, Accessible.Graphic)
                compare(flag.Accessible.name, data.flag)
            }
            compare(child("connectionIcon").Accessible.name, "Connection")
        }
    }
}
