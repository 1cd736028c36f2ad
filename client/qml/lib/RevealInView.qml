import QtQuick 2.15
import QtQuick.Window 2.15
import "QMLUtils.js" as QMLUtils

// Brings what a click opens into view: `reveal(first, last)` scrolls the
// views around first so that everything from first's top to last's bottom
// shows, or first's top when that is taller than the view (see
// QMLUtils.scrollIntoView; last defaults to first). What opened is placed by
// its layouts only when the window next lays out its items, so the scroll
// waits for that, before the frame is drawn.
Item {
    id: root

    property Item first: null
    property Item last: null

    function reveal(top, bottom) {
        first = top
        last = bottom ? bottom : top
        if (Window.window)
            Window.window.update()
    }

    Connections {
        target: root.first ? root.Window.window : null

        function onAfterAnimating() {
            var top = root.first
            var bottom = root.last
            root.first = null
            root.last = null
            if (top && bottom && top.visible)
                QMLUtils.scrollIntoView(top, bottom)
        }
    }
}
