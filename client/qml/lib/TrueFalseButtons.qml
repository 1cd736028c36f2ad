import QtQuick 2.15
import QtQuick.Controls 2.15

// Two exclusive buttons "True" and "False"; the one matching `value` is
// filled. Only the operator's click on the other one reports `picked`. Each
// is as wide as its text, so that the pair fits beside a caption in the side
// panel.
Row {
    id: root

    property bool value: false
    property alias trueButton: trueButton
    property alias falseButton: falseButton

    signal picked(bool picked)

    spacing: 4

    Button {
        id: trueButton
        objectName: "trueButton"
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        text: qsTr("True")
        highlighted: root.value
        onClicked: if (!root.value) root.picked(true)
    }
    Button {
        id: falseButton
        objectName: "falseButton"
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        text: qsTr("False")
        highlighted: !root.value
        onClicked: if (root.value) root.picked(false)
    }
}
