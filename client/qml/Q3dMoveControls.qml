import QtQuick 2.15

// PLACEHOLDER of the on-screen move controls: the signals the 3-D view
// handles, no buttons yet. Replaced in place by the view control bar's work.
Item {
    signal turnLeft()
    signal moveForward()
    signal turnRight()
    signal moveLeft()
    signal moveBackward()
    signal moveRight()
    signal turnForward()
    signal turnBackward()
    signal zoomOut()
    signal zoomIn()
    signal rotateClockwise()
    signal rotateAntiClockwise()

    implicitWidth: 96
    implicitHeight: 96
}
