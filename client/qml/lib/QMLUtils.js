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
