import QtQuick 2.15

// Row editor of an integer setting.
NumberEditItem {
    integer: true
}
