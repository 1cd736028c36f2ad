import QtQuick 2.15
import QtQuick.Controls 2.15
import "Theme" 1.0
import "lib"

// The tab strip of the settings side panels: one button per entry of
// `tabs` ({title, enabled}), scrolled sideways in steps of `scrollStep`
// pixels by two arrow buttons when the titles do not fit.
Rectangle {
    id: root

    property var tabs: []
    property int currentIndex: 0
    property int tabWidth: 76
    readonly property int scrollStep: 50
    readonly property bool scrollable: tabs.length * tabWidth > width
    readonly property alias contentX: strip.contentX
    readonly property alias scrollLeftButton: scrollLeft
    readonly property alias scrollRightButton: scrollRight

    function maxContentX() {
        return Math.max(0, strip.contentWidth - strip.width)
    }

    function scrollBy(step) {
        strip.contentX = Math.min(maxContentX(), Math.max(0, strip.contentX + step))
    }

    function tabButton(index) {
        return tabRepeater.itemAt(index)
    }

    height: 40
    color: Theme.darkBackgroundColor

    ImageButton {
        id: scrollLeft
        objectName: "scrollLeftButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: root.scrollable ? 20 : 0
        height: parent.height
        visible: root.scrollable
        enabled: strip.contentX > 0
        regularSrc: "qrc:/gui/images/zones/icon-ef-closed.svg"
        hoverSrc: regularSrc
        activeSrc: regularSrc
        rotation: 180
        tooltip: qsTr("Scroll Left")
        onClicked: root.scrollBy(-root.scrollStep)
    }

    Flickable {
        id: strip
        objectName: "tabStrip"
        anchors.left: scrollLeft.right
        anchors.right: scrollRight.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        contentWidth: tabRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        clip: true

        // Placed by index rather than by a Row, whose layout waits for the
        // next frame: the strip's extent is right at once.
        Item {
            id: tabRow
            width: root.tabs.length * root.tabWidth
            height: strip.height

            Repeater {
                id: tabRepeater
                model: root.tabs

                delegate: Rectangle {
                    readonly property bool selected: index === root.currentIndex
                    readonly property string title: modelData.title

                    objectName: "tab_" + modelData.title
                    x: index * root.tabWidth
                    width: root.tabWidth
                    height: tabRow.height
                    enabled: modelData.enabled !== false
                    color: selected ? Theme.tabLayoutColor : "transparent"

                    Text {
                        anchors.centerIn: parent
                        text: modelData.title
                        font: Theme.textFont
                        color: !parent.enabled ? Theme.buttonDisabledTextColor
                                               : parent.selected ? Theme.selectedTextFontColor
                                                                 : Theme.regularTextFontColor
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        visible: parent.selected
                        color: Theme.buttonBorderColor
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.currentIndex = index
                    }
                }
            }
        }
    }

    ImageButton {
        id: scrollRight
        objectName: "scrollRightButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.scrollable ? 20 : 0
        height: parent.height
        visible: root.scrollable
        enabled: strip.contentX < root.maxContentX()
        regularSrc: "qrc:/gui/images/zones/icon-ef-closed.svg"
        hoverSrc: regularSrc
        activeSrc: regularSrc
        tooltip: qsTr("Scroll Right")
        onClicked: root.scrollBy(root.scrollStep)
    }
}
