pragma Singleton
import QtQuick 2.15

// Colours, sizes and fonts shared by every screen of the client.
QtObject {
    // Colours, as written (RGB, or ARGB with the alpha first).
    readonly property color gridFillColor: "#FF000000"
    readonly property color gridCellColor: "#FF1E4E62"
    readonly property color gridSemiTranspFillColor: "#30404080"
    readonly property color gridEditColor: "#80343434"
    readonly property color gridAddColor: "#A0505050"
    readonly property color mainBackgroundColor: "#142634"
    readonly property color tabLayoutColor: "#112f3f"
    readonly property color darkBackgroundColor: "#02202d"
    readonly property color lightBackgroundColor: "#224051"
    readonly property color headerBackgroundColor: "#345568"
    readonly property color headerTextColor: "#9abac8"
    readonly property color pressedConjugateColor: "#224051"
    readonly property color tabContentBackground: "#224051"
    readonly property color buttonTextColor: "#ffffff"
    readonly property color buttonBorderColor: "#4ed0c0"
    readonly property color buttonDisabledColor: "#4D4ED0C0"
    readonly property color buttonDisabledTextColor: "#4D92bfcf"
    readonly property color buttonHoverTextColor: "#02202d"
    readonly property color buttonHoverBorderColor: "#4ed0c0"
    readonly property color buttonPressedTextColor: "#0b8273"
    readonly property color buttonPressedBorderColor: "#4ed0c0"
    readonly property color pressedBorderButtonColor: "#0b8273"
    readonly property color selectedDisabledTextColor: "#224051"
    readonly property color selectedDisabledBorderColor: "#4D224051"
    readonly property color selectedDisabledButtonColor: "#4D4ed0c0"
    readonly property color disabledTextColor: "#4d4ed0c0"
    readonly property color disabledBorderColor: "#4d4ed0c0"
    readonly property color disabledButtonColor: "#4D224051"
    readonly property color disabledFormColor: "#4D224051"
    readonly property color semiDarkTextColor: "#9abac8"
    readonly property color textFieldDisabledColor: "#e9eaea"
    readonly property color timerTextColor: "#224051"
    readonly property color recodingBorderColor: "#ff0030"
    readonly property color regularBorderButtonColor: "#112f3f"
    readonly property color regularBorderColor: "#224051"
    readonly property color recordingTextColor: "#ff0030"
    readonly property color regularTextColor: "#83b3c5"
    readonly property color textEditBackgroundColor: "#e6e9ea"
    readonly property color textEditingColor: "#203e4d"
    readonly property color radiusComboBoxeColor: "#efefef"
    readonly property color recordDisabledColor: "#9abac8"
    readonly property color recordDisabledBackgroundColor: "#FF02202d"
    readonly property color regularTextFontColor: "#92bfcf"
    readonly property color selectedTextFontColor: "#4ed0c0"
    readonly property color rectangleBorderColor: "#112f3f"
    readonly property color mainFontColor: "#4ed0c0"
    readonly property color textEditColor: "white"
    readonly property color errorTextColor: "#f42534"
    property color info_color: "#345568"
    property color warn_color: "#ffad00"
    property color error_color: "#d1162d"
    readonly property color scrollBarBackgroundColor: "#08ffffff"
    readonly property color scrollBarHandleColor: "#48ffffff"
    readonly property color zoneAvailableBorderColor: "#183744"
    readonly property color zoneAvailableCheckedColor: "#3fbfaf"
    readonly property color zoneAvailableUncheckedColor: "#01111a"
    readonly property color zoneAvailableCheckBoxBorderColor: "#112f3f"
    readonly property color listTooltipBackground: "#9abac8"
    readonly property color listTooltipBorder: "#ffffff"
    readonly property color listTooltipTextColor: "#224051"
    readonly property color datasetPlayDetailsBackgroud: "#01111A"
    readonly property color datasetPlayDetailsTooltipColor: "#9abac8"
    readonly property color disbaledPointCloudButtonColor: "#112F3F"
    readonly property color settingSeparatorBackground: "#40687f"
    readonly property color settingNestedBackgroudColor: "#305468"
    readonly property color boolEditActiveButtontext: "#224051"
    readonly property color boolEditInactiveButtontext: "#4ed0c0"
    readonly property color statusHeaderTextColor: "#ffffff"

    // Derived colours.
    readonly property color hoverOnColor: Qt.lighter(buttonBorderColor, 1.3)
    readonly property color pressedColor: Qt.lighter(buttonBorderColor, 1.5)
    readonly property color lightBackgroundHoverColor: Qt.lighter(lightBackgroundColor, 1.3)
    readonly property color settingsCaptionColor: Qt.lighter(lightBackgroundColor, 1.3)
    readonly property color formTextColor: Qt.lighter(headerTextColor, 1.0)

    // Sizes in pixels.
    readonly property int windowHeight: 830
    readonly property int windowWidth: 1440
    readonly property int windowMinimumWidth: 850
    readonly property int windowMinimumHeight: 500
    // The settings side panel of the main form; its pages are laid out to it.
    readonly property int settingsPanelWidth: 300
    property int baseSize: 10
    readonly property int smallSize: 10
    readonly property int regularSize: 12
    readonly property int mediumSize: 14
    readonly property int largeSize: 16
    readonly property int titleTextSize: 18
    readonly property int buttonRadius: 5
    readonly property int titleRadius: 10
    readonly property int serverConfigViewOffset: 200

    // Fonts; "Arial" falls back to a metric-compatible family where it is missing.
    property font smallFont: Qt.font({ family: "Arial", pixelSize: smallSize, bold: false, underline: false })
    property font textFont: Qt.font({ family: "Arial", pixelSize: regularSize, bold: false, underline: false })
    property font headerFont: Qt.font({ family: "Arial", pixelSize: largeSize, bold: false, underline: false })
    property font captionFont: Qt.font({ family: "Arial", pixelSize: largeSize, bold: false, underline: false })
    property font sensorHealthLabelFont: Qt.font({ family: "Arial", pixelSize: regularSize, bold: true, underline: false })
    property font sensorHealthValueFont: Qt.font({ family: "Arial", pixelSize: mediumSize, bold: false, underline: false })
}
