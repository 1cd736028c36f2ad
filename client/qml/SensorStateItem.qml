import QtQuick 2.15

// PLACEHOLDER of the sensor buttons drawn over the 3-D view: shows nothing
// yet. Replaced in place by the sensor screens' work.
Item {
}
