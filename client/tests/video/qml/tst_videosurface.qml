import QtQuick 2.15
import QtTest 1.15
import Korvanta 1.0

// A VideoSurface filling the window over a red stream shows red: the frames
// reach the surface through the output's hand-over and its paint.
Item {
    id: root
    width: 320
    height: 180

    VideoOutput {
        id: output
        videoUrl: redStreamUrl
    }

    VideoSurface {
        id: surface
        anchors.fill: parent
        source: output
    }

    TestCase {
        name: "VideoSurface"
        when: windowShown

        function isRed(color) {
            return color.r > 0.8 && color.g < 0.25 && color.b < 0.25
        }

        function test_redStreamShowsRed() {
            verify(redStreamUrl !== "", "the camera is up")
            tryCompare(output, "state", VideoOutput.Playing, 30000)
            tryVerify(function() {
                var image = grabImage(surface)
                return isRed(image.pixel(surface.width / 2, surface.height / 2))
                        && isRed(image.pixel(10, 10))
                        && isRed(image.pixel(surface.width - 10, surface.height - 10))
            }, 30000, "the surface shows red")
        }
    }
}
