.pragma library

// The range of a settings row comes from the server. Its bounds are read as
// plain numbers and compared here: no text built from them is ever run as
// script, so a hostile or broken server document cannot execute code in the
// client.

var numberPattern = /^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*$/

// A bound text as a finite number, or NaN when it is anything else.
function parseBound(text) {
    if (text === undefined || text === null)
        return NaN
    var s = String(text)
    if (!numberPattern.test(s))
        return NaN
    var n = Number(s.trim())
    return isFinite(n) ? n : NaN
}

// { min, max } of a row's validator map, or null when the row has no range
// check: no "validateExpr", or a bound that is not a number.
function rangeOf(validator) {
    if (!validator || !validator.validateExpr)
        return null
    var min = parseBound(validator.min)
    var max = parseBound(validator.max)
    if (isNaN(min) || isNaN(max))
        return null
    return { "min": min, "max": max }
}

function inRange(range, value) {
    return range === null || (value >= range.min && value <= range.max)
}
