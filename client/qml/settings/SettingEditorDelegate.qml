import QtQuick 2.15

// The editor of one settings row, chosen by the row's "type". The number
// editors report their error bubbles to `section`, which keeps the count of
// editors in error (`errorsInInput`) that blocks applying.
Loader {
    id: root

    // The view delegate's model object of the row.
    property var rowModel: null
    property Item section: null

    signal infoClicked(string name, string tooltip)

    function countError(error) {
        if (section)
            section.errorsInInput = error ? section.errorsInInput + 1 : Math.max(0, section.errorsInInput - 1)
    }

    height: item ? item.height : 0
    sourceComponent: {
        if (!rowModel)
            return null
        switch (rowModel.type) {
        case "int": return intEditor
        case "float":
        case "double": return floatEditor
        case "bool": return boolEditor
        default: return textEditor
        }
    }

    Component {
        id: intEditor
        IntEditItem {
            width: root.width
            modelData: root.rowModel
            textLabel: root.rowModel.name
            textValue: root.rowModel.value
            rangeDefined: true
            onInputInError: root.countError(error)
            onInfoClicked: root.infoClicked(root.rowModel.name, root.rowModel.tooltip)
        }
    }
    Component {
        id: floatEditor
        FloatEditItem {
            width: root.width
            modelData: root.rowModel
            textLabel: root.rowModel.name
            textValue: root.rowModel.value
            rangeDefined: true
            onInputInError: root.countError(error)
            onInfoClicked: root.infoClicked(root.rowModel.name, root.rowModel.tooltip)
        }
    }
    Component {
        id: boolEditor
        BoolEditItem {
            width: root.width
            modelData: root.rowModel
            textLabel: root.rowModel.name
            textValue: root.rowModel.value
            onInfoClicked: root.infoClicked(root.rowModel.name, root.rowModel.tooltip)
        }
    }
    Component {
        id: textEditor
        TextEditItem {
            width: root.width
            modelData: root.rowModel
            textLabel: root.rowModel.name
            textValue: root.rowModel.value
            onInfoClicked: root.infoClicked(root.rowModel.name, root.rowModel.tooltip)
        }
    }
}
