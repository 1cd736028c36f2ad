import QtQuick 2.15

// Row editor of a floating-point setting; every edit is also reported as
// text.
NumberEditItem {
    id: root

    signal valueChanged(string text)

    integer: false
    onOperatorEdited: root.valueChanged(text)
}
