import QtQuick 2.15
import QtQuick.Layouts 1.15

// The settings side panel outside configuration mode: a tab stack whose
// page asks to enter configuration mode. The rest of this screen belongs to
// the server configuration subsystem (placeholder beyond the confirmation).
Item {
    property alias configConfirm: configConfirm

    StackLayout {
        anchors.fill: parent
        currentIndex: 0

        ConfigConfirmDlg {
            id: configConfirm
            objectName: "configConfirm"
        }
    }
}
