import QtQuick 2.15

// Stands in for the simplified settings model, which needs a server to fill:
// `jsonData` here is a JSON array of rows, listed at once.
ListModel {
    property string jsonData
    property bool changesPending: false
    property int acceptCalls: 0

    signal simplifiedSettingDataChanged(var list)

    function acceptChanges() { ++acceptCalls; changesPending = false }

    onJsonDataChanged: {
        clear()
        var rows = jsonData === "" ? [] : JSON.parse(jsonData)
        for (var i = 0; i < rows.length; ++i)
            append(rows[i])
    }
}
