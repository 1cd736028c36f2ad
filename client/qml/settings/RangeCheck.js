.pragma library

// The range of a settings row comes from the server. The settings models
// hand its bounds over as numbers, which are only compared here: nothing
// built from a server document is ever run as script.

// { min, max } of a row's validator map, or null when the row has no range
// check.
function rangeOf(validator) {
    return validator && validator.range ? validator.range : null
}

function inRange(range, value) {
    return range === null || (value >= range.min && value <= range.max)
}
