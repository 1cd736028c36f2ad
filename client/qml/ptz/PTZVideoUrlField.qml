import QtQuick 2.15
import QtQuick.Controls 2.15
import "PTZLogic.js" as PTZLogic

// A video URL field that never shows the camera password: the text holds
// the URL with its password masked, `url` the URL to send. An operator's
// edit replaces the URL; a mask left in the password's place keeps the
// password.
TextField {
    id: field

    property string url: ""

    signal urlEdited()

    function setUrl(newUrl) {
        url = newUrl
        text = PTZLogic.maskedUrl(newUrl)
        // The scheme and the masked credentials show first.
        cursorPosition = 0
    }

    selectByMouse: true
    onTextEdited: {
        url = PTZLogic.unmaskedUrl(text, url)
        urlEdited()
    }
}
