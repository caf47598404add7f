import QtQuick
import QtTest
import Corvane.Testing
import Corvane.UiKit

Item {
    id: root
    width: 300
    height: 200

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    Component {
        id: pictureComponent
        AppNetworkImageWidget { x: 100; y: 50 }
    }

    // The picture served is green at the sides and red in its middle square.
    function isRed(image, x, y) {
        return image.red(x, y) > 200 && image.green(x, y) < 60
    }
    function isGreen(image, x, y) {
        return image.green(x, y) > 200 && image.red(x, y) < 60
    }
    // Neither picture colour: the near-white backdrop or the page.
    function isPale(image, x, y) {
        return image.red(x, y) > 200 && image.green(x, y) > 200 && image.blue(x, y) > 200
    }

    TestCase {
        name: "NetworkPicture"
        when: windowShown

        // Each picture is green at the sides and red in its middle square; a big one is read at the
        // view's size, and a redirect to this computer is followed.
        function test_shapedAndCropped_data() {
            return [
                { tag: "circle", name: "wide.png", circle: true },
                { tag: "square", name: "wide.png", circle: false },
                { tag: "7000 x 3500, circle", name: "large.png", circle: true },
                { tag: "7000 x 3500, square", name: "large.png", circle: false },
                { tag: "redirected", name: "moved.png", circle: true }
            ]
        }
        function test_shapedAndCropped(data) {
            const before = NetworkImageCache.requestCount()
            const picture = createTemporaryObject(pictureComponent, root, {
                url: TestPictures.url(data.name + "?" + encodeURIComponent(data.tag)), circle: data.circle })
            tryVerify(function() { return picture.loaded }, 10000)
            compare(picture.status, Image.Ready)
            verify(!picture.placeholderShown)
            // The view holds the picture at its own size, whatever the size sent.
            const shown = findChild(picture, "avatarPicture")
            compare(shown.implicitWidth, 50)
            compare(shown.implicitHeight, 50)
            // One fetch: the picture is not loaded a second time to be drawn.
            compare(NetworkImageCache.requestCount(), before + 1)
            tryVerify(function() { return root.isRed(grabImage(picture), 25, 25) }, 2000)
            const image = grabImage(picture)
            // The middle square fills the view: red at the centre and at the left and right edges,
            // where a stretched picture would show green.
            for (const [x, y] of [[25, 25], [1, 25], [48, 25], [25, 1], [25, 48]])
                verify(root.isRed(image, x, y), "(" + x + ", " + y + ") is red")
            for (const [x, y] of [[1, 1], [48, 1], [1, 48], [48, 48]]) {
                if (data.circle)
                    verify(root.isPale(image, x, y), "corner (" + x + ", " + y + ") is outside the circle")
                else
                    verify(root.isRed(image, x, y), "corner (" + x + ", " + y + ") is red")
            }
            for (let x = 0; x < 50; ++x)
                verify(!root.isGreen(image, x, 25), "no green at (" + x + ", 25)")
        }

        function test_shapeChangeRepaints() {
            const picture = createTemporaryObject(pictureComponent, root, {
                url: TestPictures.url("wide.png?reshaped"), circle: true })
            tryVerify(function() { return picture.loaded }, 5000)
            tryVerify(function() { return root.isRed(grabImage(picture), 25, 25) }, 2000)
            verify(root.isPale(grabImage(picture), 1, 1))
            picture.circle = false
            tryVerify(function() { return root.isRed(grabImage(picture), 1, 1) }, 2000)
        }

        // The redirect elsewhere would fetch the picture over plain http from a non-loopback address.
        function test_unusablePictureShowsThePlaceholder_data() {
            return [
                { tag: "missing", name: "missing.png" },
                { tag: "cut short", name: "broken.png" },
                { tag: "20000 x 20000", name: "huge.png" },
                { tag: "more bytes than allowed", name: "padded.png" },
                { tag: "redirected elsewhere", name: "elsewhere.png" }
            ]
        }
        function test_unusablePictureShowsThePlaceholder(data) {
            const picture = createTemporaryObject(pictureComponent, root, {
                url: TestPictures.url(data.name) })
            // The huge picture takes the server a few seconds to make the first time.
            tryVerify(function() { return picture.status === Image.Error }, 20000)
            verify(!picture.loaded)
            verify(picture.placeholderShown)
        }

        function test_clearedAddressShowsThePlaceholder() {
            const picture = createTemporaryObject(pictureComponent, root, {
                url: TestPictures.url("wide.png?cleared") })
            tryVerify(function() { return picture.loaded }, 5000)
            picture.url = ""
            compare(picture.status, Image.Null)
            verify(!picture.loaded)
            verify(picture.placeholderShown)
            waitForRendering(picture)
            const image = grabImage(picture)
            verify(!root.isRed(image, 25, 25))
            // Back to the same address: shown again.
            picture.url = TestPictures.url("wide.png?cleared")
            tryVerify(function() { return picture.loaded }, 5000)
            tryVerify(function() { return root.isRed(grabImage(picture), 25, 25) }, 2000)
        }
    }
}
