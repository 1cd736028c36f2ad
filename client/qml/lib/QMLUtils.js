.pragma library

// Local path of a file URL chosen in a file dialog: "file:///C:/a%20b" gives
// "C:/a b", "file:///home/a" gives "/home/a"; other texts are only decoded.
function urlToPath(url) {
    var text = url.toString()
    var path = text
    if (text.indexOf("file:///") === 0)
        path = text.charAt(9) === ":" ? text.substring(8) : text.substring(7)
    try {
        return decodeURIComponent(path)
    } catch (error) {
        // A lone "%" is part of the name, not an escape.
        return path
    }
}

// Text shown inside a rich text: "&", "<", ">" and the double quote are
// written as entities, so a typed name can neither add markup nor end an
// attribute.
function escapeRichText(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;")
}

// Scrolls each flickable that holds first, the innermost first, so that the
// span from first's top to last's bottom lies in its view: as little as that
// takes, and first's top at the view's top when the span is taller than the
// view. Never past the content's ends. Returns whether any view moved.
function scrollIntoView(first, last) {
    var moved = false
    for (var view = first.parent; view; view = view.parent) {
        // A Flickable (ListView and ScrollView's own included).
        if (view.contentY === undefined || view.flickableDirection === undefined)
            continue
        var top = first.mapToItem(view.contentItem, 0, 0).y
        var bottom = last.mapToItem(view.contentItem, 0, last.height).y
        var y = view.contentY
        if (bottom > y + view.height)
            y = bottom - view.height
        if (top < y)
            y = top
        y = Math.max(view.originY, Math.min(y, view.originY + view.contentHeight - view.height))
        if (y !== view.contentY) {
            view.contentY = y
            moved = true
        }
    }
    return moved
}

// The note of a row whose item the server changed under edits not yet
// applied: what changed, then what becomes of the edits (kept); otherwise
// when nothing changed.
function serverChangeNote(changes, kept, otherwise) {
    return changes.length > 0 ? qsTr("Changed on the server while you edited it: ") + changes.join(", ") + kept
                              : otherwise
}
