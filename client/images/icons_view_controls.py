"""Icons of the view control bar, its popups, the on-screen move controls and the
cloud colour screens.

Drawn with the helpers of generate_icons.py, which writes them; run that
script after changing a drawing.
"""

import math

from generate_icons import DARK, PANEL, TEAL, TEAL_LIGHT, TEAL_PRESSED, WHITE, png, rgb, svg

ORANGE = "#ffad00"
GREY = "#5f7d8b"
# The first colours handed to lidars, for the colour-choice pictures.
PALETTE = ["#50e3c2", "#ff0000", "#ffff00", "#0033d6"]

# Button looks: background and ink for pressed ("active"), resting and hovered.
LOOKS = {"active": (TEAL_PRESSED, WHITE), "regular": (PANEL, TEAL), "hover": (TEAL, DARK)}
# The picture of a toggle that is on, resting.
ON_LOOK = (TEAL, DARK)


# --- vector pictures of the bar and its popups (34 x 34) --------------------

def bar_button(glyph, look, caret=False):
    """A rounded square in the look's colours with the glyph in its ink; a
    caret in the lower right corner marks a button that opens a choice."""
    back, ink = look
    body = '<rect x="1" y="1" width="32" height="32" rx="6" fill="%s"/>\n' % back
    body += glyph.replace("INK", ink)
    if caret:
        body += '\n<path d="M27 28.5 L30.5 25 L30.5 28.5 Z" fill="%s"/>' % ink
    return svg(34, 34, body)


def looks_of(glyph, caret=False):
    return {name: bar_button(glyph, look, caret) for name, look in LOOKS.items()}


GLOBE = ('<g fill="none" stroke="INK" stroke-width="1.6">'
         '<circle cx="17" cy="17" r="9"/><ellipse cx="17" cy="17" rx="4" ry="9"/>'
         '<path d="M8 17 H26 M9.5 12.5 H24.5 M9.5 21.5 H24.5"/></g>')

AXES = ('<g fill="none" stroke="INK" stroke-width="1.8" stroke-linecap="round">'
        '<path d="M15 20 V7 M15 20 H28 M15 20 L8 27"/></g>'
        '<path d="M12.5 9 L15 5.5 L17.5 9 Z M26 17.5 L29.5 20 L26 22.5 Z '
        'M7 24 L6.5 28.5 L11 28 Z" fill="INK"/>'
        '<circle cx="15" cy="20" r="2" fill="INK"/>')

HEALTH = ('<rect x="10" y="7" width="14" height="7" rx="2" fill="none" stroke="INK" '
          'stroke-width="1.6"/><circle cx="17" cy="10.5" r="1.6" fill="INK"/>'
          '<path d="M6 22 H11.5 L13.5 17.5 L16.5 27 L19.5 19.5 L21 22 H28" fill="none" '
          'stroke="INK" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')

VIEW_RESET = ('<g fill="none" stroke="INK" stroke-width="1.6" stroke-linejoin="round">'
              '<path d="M11 14 L17 11 L23 14 L23 21 L17 24 L11 21 Z M11 14 L17 17 L23 14 '
              'M17 17 V24"/>'
              '<path d="M26.5 12 A11 11 0 1 0 28 19" stroke-linecap="round"/></g>'
              '<path d="M28.5 7.5 L28.5 13.5 L22.5 12.5 Z" fill="INK"/>')

TOP_VIEW = ('<g fill="none" stroke="INK" stroke-width="1.6">'
            '<rect x="9" y="13" width="16" height="14" rx="1"/><path d="M17 13 V27 M9 20 H25"/></g>'
            '<path d="M17 10.5 L13.5 6 H20.5 Z" fill="INK"/>')

SIDE_VIEW = ('<g fill="none" stroke="INK" stroke-width="1.6">'
             '<path d="M8 25 H27"/><rect x="14" y="13" width="10" height="12" rx="1"/></g>'
             '<path d="M11.5 19 L6.5 15.5 V22.5 Z" fill="INK"/>')

ORTHO = ('<g fill="none" stroke="INK" stroke-width="1.6" stroke-linejoin="round">'
         '<rect x="8" y="12" width="13" height="13"/>'
         '<path d="M8 12 L13 7 H26 L21 12 M26 7 V20 L21 25"/></g>')

PERSPECTIVE = ('<g fill="none" stroke="INK" stroke-width="1.6" stroke-linejoin="round">'
               '<rect x="7" y="11" width="15" height="15"/>'
               '<path d="M7 11 L17 7 H24 L22 11 M24 7 V19 L22 26"/></g>'
               '<circle cx="28" cy="5" r="1.3" fill="INK"/>')

ZONE_VISIBILITY = ('<path d="M7 22 L11 10 L24 8 L27 19 L16 26 Z" fill="none" stroke="INK" '
                   'stroke-width="1.6" stroke-dasharray="3 2" stroke-linejoin="round"/>'
                   '<path d="M10.5 17 Q17 10.5 23.5 17 Q17 23.5 10.5 17 Z" fill="none" '
                   'stroke="INK" stroke-width="1.4"/><circle cx="17" cy="17" r="2.2" fill="INK"/>')


def dots(points, colours):
    return "".join('<circle cx="%g" cy="%g" r="1.7" fill="%s"/>' % (x, y, colours[i % len(colours)])
                   for i, (x, y) in enumerate(points))


# Two clusters of points, left and right.
LEFT_CLUSTER = [(9, 15), (12, 12), (12, 18), (15, 15), (9, 21), (14, 22), (11, 25)]
RIGHT_CLUSTER = [(20, 11), (23, 14), (26, 11), (20, 18), (25, 19), (22, 23), (27, 24)]

COMBINED = dots(LEFT_CLUSTER + RIGHT_CLUSTER, ["INK"])
SPLIT = dots(LEFT_CLUSTER, ["INK"]) + dots(RIGHT_CLUSTER, [ORANGE]) + \
    '<path d="M17.5 8 V27" stroke="INK" stroke-width="1" stroke-dasharray="2 2"/>'
NO_CLOUD = dots(LEFT_CLUSTER + RIGHT_CLUSTER, ["INK"]).replace('r="1.7"', 'r="1.4"') + \
    '<path d="M8 26 L26 8" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % ORANGE


def svg_icons():
    icons = {}

    def family(stem, glyph, separator="_", names=("Active", "Hover", "Regular"), caret=False):
        pictures = looks_of(glyph, caret)
        for name, look in zip(names, ("active", "hover", "regular")):
            icons[stem + separator + name + ".svg"] = pictures[look]

    icons["WorldCoordinate_Active.svg"] = bar_button(GLOBE, ON_LOOK)
    icons["WorldCoordinate_Hover.svg"] = bar_button(GLOBE, LOOKS["hover"])
    icons["WorldCoordinate_Regular.svg"] = bar_button(GLOBE, LOOKS["regular"])
    icons["Icon_Axis_Active.svg"] = bar_button(AXES, LOOKS["active"])
    icons["Icon_Axis_Hover.svg"] = bar_button(AXES, LOOKS["hover"])
    icons["Icon_Axis_Regular.svg"] = bar_button(AXES, LOOKS["regular"])
    family("SensorHealth", HEALTH)
    for look in ("active", "hover", "regular"):
        icons["side-view-select-%s.svg" % look] = looks_of(VIEW_RESET)[look]
        icons["top-view-%s.svg" % look] = looks_of(TOP_VIEW)[look]
        icons["side-view-%s.svg" % look] = looks_of(SIDE_VIEW)[look]
    family("Ortho", ORTHO, names=("ACTIVE", "HOVER", "REGULAR"))
    icons["Perspective_ACTIVE.svg"] = looks_of(PERSPECTIVE)["active"]
    icons["PerspectiveHOVER.svg"] = looks_of(PERSPECTIVE)["hover"]
    icons["PerspectiveREGULAR.svg"] = looks_of(PERSPECTIVE)["regular"]
    family("ZoneEvent_Selected", ZONE_VISIBILITY, caret=True)
    family("NoCloud", NO_CLOUD)
    family("CloudSplit", SPLIT)
    family("Cloud_Combined", COMBINED)
    family("NoCloud_Selected", NO_CLOUD, caret=True)
    family("CloudSplit_Selected", SPLIT, caret=True)
    family("Cloud_Combined_Selected", COMBINED, caret=True)

    # The colour list: eye (shown), crossed eye (hidden), colour button, back.
    for look, colour in (("active", WHITE), ("hover", TEAL), ("regular", TEAL_LIGHT)):
        icons["zones/eye-open-%s.svg" % look] = eye(colour, False)
    icons["icon-eye-off.svg"] = eye(GREY, True)
    icons["Access_Standard.svg"] = colour_button(PALETTE[:3], TEAL_LIGHT)
    icons["Access_Disabled.svg"] = colour_button([GREY] * 3, GREY)
    icons["BackArrow_Standard.svg"] = svg(
        5, 10, '<path d="M4.2 0.8 L0.9 5 L4.2 9.2" fill="none" stroke="%s" stroke-width="1.4" '
               'stroke-linecap="round" stroke-linejoin="round"/>' % WHITE)
    return icons


def eye(colour, crossed):
    body = ('<path d="M1 5 Q8 -2 15 5 Q8 12 1 5 Z" fill="none" stroke="%s" stroke-width="1.2"/>'
            '<circle cx="8" cy="5" r="2" fill="%s"/>' % (colour, colour))
    if crossed:
        body += '<path d="M2.5 9.5 L13.5 0.5" stroke="%s" stroke-width="1.3" ' \
                'stroke-linecap="round"/>' % colour
    return svg(16, 10, body)


def colour_button(colours, ring):
    """A painter's palette: a ring with three colour dots."""
    return svg(14, 14,
               '<path d="M7 1 A6 6 0 1 0 8.5 12.8 Q7 11 8.6 9.6 Q10 8.6 12.6 9.3 A6 6 0 0 0 7 1 Z" '
               'fill="none" stroke="%s" stroke-width="1.2"/>'
               '<circle cx="4.3" cy="7.3" r="1.3" fill="%s"/>'
               '<circle cx="5.6" cy="4" r="1.3" fill="%s"/>'
               '<circle cx="9" cy="4.2" r="1.3" fill="%s"/>' % ((ring,) + tuple(colours)))


# --- raster pictures (PNG) --------------------------------------------------

def raster(size, layers, samples=4):
    """Draws layers, back to front, each (colour "#rrggbb", alpha 0..1,
    inside(x, y) in pixels), with samples x samples points per pixel."""
    rows = []
    layers = [(rgb(colour), alpha, inside) for colour, alpha, inside in layers]
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            red = green = blue = cover = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    r = g = b = a = 0.0
                    for colour, alpha, inside in layers:
                        if inside(x, y):
                            r = colour[0] * alpha + r * (1 - alpha)
                            g = colour[1] * alpha + g * (1 - alpha)
                            b = colour[2] * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    red, green, blue, cover = red + r, green + g, blue + b, cover + a
            n = samples * samples
            if cover:
                row += bytes((round(red / cover), round(green / cover), round(blue / cover),
                              round(255 * cover / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def segment(x1, y1, x2, y2, width):
    def inside(x, y):
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / float(dx * dx + dy * dy)))
        return math.hypot(x - x1 - t * dx, y - y1 - t * dy) <= width / 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def rounded_square(x0, y0, x1, y1, r):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def arc(cx, cy, r, width, start, end):
    """Degrees, counter-clockwise from the x axis with y pointing down."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360
    return inside


def either(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def arrow_head(tip_x, tip_y, direction, length, half_width):
    """A triangle pointing along direction (degrees, y pointing down)."""
    a = math.radians(direction)
    ux, uy = math.cos(a), math.sin(a)
    bx, by = tip_x - ux * length, tip_y - uy * length
    return polygon([(tip_x, tip_y), (bx - uy * half_width, by + ux * half_width),
                    (bx + uy * half_width, by - ux * half_width)])


def move_button(glyph, clicked, size=32):
    """A round button of the move controls: dark with a teal ring, or teal
    when pressed; the glyph in white, or dark when pressed."""
    c = size / 2.0
    back, edge, ink = (TEAL, TEAL_PRESSED, DARK) if clicked else (DARK, TEAL, WHITE)
    return raster(size, [(back, 0.85, disc(c, c, c - 1)), (edge, 1.0, ring(c, c, c - 1.5, 1.6)),
                         (ink, 1.0, glyph)])


def arrow(direction):
    """An arrow through the centre of a 32 button, pointing along direction."""
    a = math.radians(direction)
    ux, uy = math.cos(a), math.sin(a)
    return either(segment(16 - ux * 7, 16 - uy * 7, 16 + ux * 3, 16 + uy * 3, 2.6),
                  arrow_head(16 + ux * 9, 16 + uy * 9, direction, 7, 5))


MOVE_CROSS = either(segment(8, 16, 24, 16, 2), segment(16, 8, 16, 24, 2),
                    arrow_head(6, 16, 180, 4, 3), arrow_head(26, 16, 0, 4, 3),
                    arrow_head(16, 6, 270, 4, 3), arrow_head(16, 26, 90, 4, 3))


def rotate(clockwise):
    """An open circle whose arrow head turns clockwise at its lower right;
    the anti-clockwise picture is its mirror image."""
    turn = either(arc(16, 16, 8, 2.4, 300, 200), arrow_head(15.2, 25.6, 150, 6, 4.5))
    return turn if clockwise else (lambda x, y: turn(32 - x, y))


def magnifier(plus):
    lens = either(ring(14, 14, 7, 2.2), segment(19, 19, 25, 25, 3.2),
                  segment(10.5, 14, 17.5, 14, 2))
    return either(lens, segment(14, 10.5, 14, 17.5, 2)) if plus else lens


def colour_choice(look):
    """The "Pick Color" button: points in the first lidar colours on a
    button of the bar's looks."""
    back, ink = LOOKS[look]
    layers = [(back, 1.0, rounded_square(1, 1, 33, 33, 6))]
    for i, (x, y) in enumerate(LEFT_CLUSTER + RIGHT_CLUSTER):
        layers.append((PALETTE[i % len(PALETTE)], 1.0, disc(x, y, 2.0)))
    layers.append((ink, 1.0, ring(26.5, 26.5, 4, 1.4)))
    layers.append((ink, 1.0, disc(26.5, 26.5, 1.4)))
    return raster(34, layers)


def png_icons():
    icons = {}
    for name, glyph in (("Up_Button", arrow(270)), ("Down_Button", arrow(90)),
                        ("Left_Button", arrow(180)), ("Right_Button", arrow(0)),
                        ("Center_Button", MOVE_CROSS),
                        ("Rotate_Clockwise_Button", rotate(True)),
                        ("Rotate_Anti_Clockwise_Button", rotate(False)),
                        ("Zoom_In_Button", magnifier(True)), ("Zoom_Out_Button", magnifier(False))):
        icons[name + ".png"] = move_button(glyph, False)
        icons[name + "_Clicked.png"] = move_button(glyph, True)
    for look, name in (("active", "Active"), ("hover", "Hover"), ("regular", "Regular")):
        icons["Cloud_Color_%s.png" % name] = colour_choice(look)
    return icons


def icons():
    result = svg_icons()
    result.update(png_icons())
    return result
