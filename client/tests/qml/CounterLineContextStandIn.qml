import QtQuick 2.15

// Stands in for the counter-line model in the rule screen tests: counts the
// list requests; a test delivers a list by emitting requestCounterLineData.
QtObject {
    property int requests: 0
    signal requestCounterLineData(var items)
    function getCounterLines() { ++requests }
}
