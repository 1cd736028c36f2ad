import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Theme" 1.0
import "../lib"

// The tab strip of the settings side panels: one button per entry of
// `tabs` ({title, enabled}), each `tabWidth` wide when all fit so. Where they
// do not, a tab narrows to its title, so that every title shows whole in the
// panel; only titles wider than the strip even so are scrolled sideways in
// steps of `scrollStep` pixels by two arrow buttons.
Rectangle {
    id: root

    property var tabs: []
    property int currentIndex: 0
    property int tabWidth: 76
    // Room left and right of a title in a narrowed tab.
    readonly property int titlePadding: 5
    readonly property int scrollStep: 50
    readonly property var tabWidths: layoutTabs(width)
    readonly property int naturalWidth: narrowWidths().reduce(function(sum, w) { return sum + w }, 0)
    readonly property bool scrollable: naturalWidth > width
    readonly property alias contentX: strip.contentX
    readonly property alias scrollLeftButton: scrollLeft
    readonly property alias scrollRightButton: scrollRight

    // Each tab as narrow as its title allows.
    function narrowWidths() {
        // Read, so that the bindings over it follow the font.
        var font = titleMetrics.font
        var widths = []
        for (var i = 0; i < tabs.length; ++i)
            widths.push(Math.ceil(titleMetrics.advanceWidth(tabs[i].title)) + 2 * titlePadding)
        return widths
    }

    // `tabWidth` each when all fit so; else narrowed tabs sharing what is
    // left of `available`; else (scrolled) narrowed tabs.
    function layoutTabs(available) {
        var widths = narrowWidths()
        if (tabs.length * tabWidth <= available) {
            for (var i = 0; i < widths.length; ++i)
                widths[i] = Math.max(widths[i], tabWidth)
            return widths
        }
        var spare = available - naturalWidth
        if (spare > 0 && widths.length > 0) {
            var share = Math.floor(spare / widths.length)
            for (var j = 0; j < widths.length; ++j)
                widths[j] += share
        }
        return widths
    }

    function tabX(index) {
        var x = 0
        for (var i = 0; i < index && i < tabWidths.length; ++i)
            x += tabWidths[i]
        return x
    }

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

    FontMetrics {
        id: titleMetrics
        font: Theme.textFont
    }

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
            width: root.tabX(root.tabs.length)
            height: strip.height

            Repeater {
                id: tabRepeater
                model: root.tabs

                delegate: Rectangle {
                    readonly property bool selected: index === root.currentIndex
                    readonly property string title: modelData.title

                    objectName: "tab_" + modelData.title
                    x: root.tabX(index)
                    width: root.tabWidths[index] !== undefined ? root.tabWidths[index] : 0
                    height: tabRow.height
                    enabled: modelData.enabled !== false
                    color: selected ? Theme.tabLayoutColor : "transparent"

                    Text {
                        objectName: "tabTitle"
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
