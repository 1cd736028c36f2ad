import QtQuick 2.15

// Reserved for choosing the colours of the scene's shapes; no screen shows it
// and it holds nothing yet.
Item {
}
