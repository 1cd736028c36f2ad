.pragma library

// Where a tooltip `width` wide opens over `item`, in the item's coordinates:
// centred on it, but inside the nearest ancestor that keeps its tooltips
// inside (a settings side panel: beside it lies the 3-D view, which may be
// drawn over what spills onto it). Without such an ancestor, centred.
function x(item, width) {
    var centred = (item.width - width) / 2
    for (var bounds = item.parent; bounds; bounds = bounds.parent) {
        if (bounds.keepsToolTipsInside === true) {
            var left = item.mapFromItem(bounds, 0, 0).x + 2
            var right = left + bounds.width - 4
            return Math.max(left, Math.min(centred, right - width))
        }
    }
    return centred
}
