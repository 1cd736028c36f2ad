import QtQuick 2.15
import "../Theme" 1.0

// The line of a configuration tab that says why its edit controls are grey:
// a server edits its site only while it captures.
Text {
    // What the tab edits, as the end of the sentence.
    property string subject

    objectName: "liveNeededNote"
    visible: !serverContext.isCapturing
    width: parent ? parent.width : implicitWidth
    leftPadding: 10
    rightPadding: 10
    wrapMode: Text.WordWrap
    textFormat: Text.StyledText
    text: qsTr("<b>Location</b> must be <b>started</b> to edit ") + subject
    color: Theme.regularTextFontColor
    font.pixelSize: Theme.regularSize
}
