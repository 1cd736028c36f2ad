import QtQuick 2.15
import QtTest 1.15
import "qrc:/gui/qml/Theme" 1.0

TestCase {
    id: testCase
    name: "Theme"

    // A probe loaded from the given folder of the bundle, importing the
    // theme the way the screens there do.
    function probeFrom(url, themeImport) {
        return Qt.createQmlObject('import QtQuick 2.15; import ' + themeImport
                                  + '; QtObject { property var theme: Theme }', testCase, url)
    }

    function test_values() {
        compare(Theme.mainBackgroundColor, "#142634")
        compare(Theme.buttonDisabledColor, Qt.rgba(0x4e / 255, 0xd0 / 255, 0xc0 / 255, 0x4d / 255))
        compare(Theme.textEditColor, "#ffffff")
        compare(Theme.regularSize, 12)
        compare(Theme.windowWidth, 1440)
        compare(Theme.textFont.family, "Arial")
        compare(Theme.textFont.pixelSize, 12)
        verify(Theme.sensorHealthLabelFont.bold)
        verify(!Theme.sensorHealthValueFont.bold)
        verify(!Theme.headerFont.underline)
    }

    function test_derivedColours() {
        compare(Theme.hoverOnColor, Qt.lighter(Theme.buttonBorderColor, 1.3))
        compare(Theme.pressedColor, Qt.lighter(Theme.buttonBorderColor, 1.5))
        compare(Theme.settingsCaptionColor, Qt.lighter(Theme.lightBackgroundColor, 1.3))
        compare(Theme.formTextColor, Theme.headerTextColor)
    }

    function test_oneInstanceForEveryScreen() {
        var screen = probeFrom("qrc:/gui/qml/Probe.qml", '"Theme" 1.0')
        var libScreen = probeFrom("qrc:/gui/qml/lib/Probe.qml", '"../Theme" 1.0')
        verify(screen.theme === Theme)
        verify(libScreen.theme === Theme)
        var saved = Theme.baseSize
        Theme.baseSize = 23
        compare(screen.theme.baseSize, 23)
        compare(libScreen.theme.baseSize, 23)
        Theme.baseSize = saved
        screen.destroy()
        libScreen.destroy()
    }
}
