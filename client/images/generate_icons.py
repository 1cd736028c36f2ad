#!/usr/bin/python3
"""Draws the client's own icons and logo in the theme's colours.

Writes SVG icons under client/images (the qrc:/gui/images/... names the
screens use), the logo as PNG, and the application icons under client/icons
(PNG, ICO and ICNS, each embedding the PNG). Only the Python standard
library is used, so the output is the same on every machine; the output is
kept in the tree, run this again after changing a drawing:

    /usr/bin/python3 client/images/generate_icons.py
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.join(os.path.dirname(HERE), "icons")

# Theme colours.
TEAL = "#4ed0c0"
TEAL_PRESSED = "#0b8273"
TEAL_LIGHT = "#9abac8"
DARK = "#02202d"
PANEL = "#224051"
TEXT_EDIT = "#203e4d"
WHITE = "#ffffff"


def svg(width, height, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">\n%s\n</svg>\n' % (width, height, width, height, body))


def close_icon(ring, cross, fill):
    return svg(24, 24,
               '<circle cx="12" cy="12" r="10.5" fill="%s" stroke="%s" stroke-width="1.5"/>\n'
               '<path d="M8 8 L16 16 M16 8 L8 16" stroke="%s" stroke-width="2" '
               'stroke-linecap="round"/>' % (fill, ring, cross))


def checkbox(ticked):
    box = ('<rect x="1.5" y="1.5" width="17" height="17" rx="3" fill="%s" stroke="%s" '
           'stroke-width="1.5"/>' % (TEAL if ticked else WHITE, TEAL if ticked else "#a0a7ac"))
    tick = ('\n<path d="M5 10.5 L8.5 14 L15 6.5" fill="none" stroke="%s" stroke-width="2" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % WHITE) if ticked else ""
    return svg(20, 20, box + tick)


def chevron(width, height, up, colour):
    if up:
        d = "M1 %g L%g 1 L%g %g" % (height - 1, width / 2.0, width - 1, height - 1)
    else:
        d = "M1 1 L%g %g L%g 1" % (width / 2.0, height - 1, width - 1)
    return svg(width, height,
               '<path d="%s" fill="none" stroke="%s" stroke-width="1.6" '
               'stroke-linecap="round" stroke-linejoin="round"/>' % (d, colour))


SVG_ICONS = {
    "IconClose_Regular.svg": close_icon(TEAL_LIGHT, TEAL_LIGHT, PANEL),
    "IconClose_Hover.svg": close_icon(TEAL, DARK, TEAL),
    "IconClose_Pressed.svg": close_icon(TEAL_PRESSED, WHITE, TEAL_PRESSED),
    "Combo-checkbox-off.svg": checkbox(False),
    "Combo-checkbox-on.svg": checkbox(True),
    "delete_regular.svg": svg(
        16, 16,
        '<g fill="none" stroke="%s" stroke-width="1.4" stroke-linecap="round">\n'
        '<path d="M2.5 4 H13.5 M6 4 V2.5 H10 V4"/>\n'
        '<path d="M4 4 L4.8 14 H11.2 L12 4"/>\n'
        '<path d="M6.8 6.5 V11.5 M9.2 6.5 V11.5"/>\n</g>' % WHITE),
    "status_notification_regular.svg": svg(
        16, 16,
        '<circle cx="8" cy="8" r="7" fill="none" stroke="%s" stroke-width="1.4"/>\n'
        '<rect x="7.2" y="6.8" width="1.6" height="5" rx="0.8" fill="%s"/>\n'
        '<circle cx="8" cy="4.6" r="1" fill="%s"/>' % (WHITE, WHITE, WHITE)),
    "zones/down.svg": chevron(10, 6, False, TEXT_EDIT),
    "zones/up.svg": chevron(10, 8, True, TEXT_EDIT),
    "zones/icon-menuExpand.svg": svg(
        16, 16,
        '<path d="M3 6 L8 11 L13 6" fill="none" stroke="%s" stroke-width="1.8" '
        'stroke-linecap="round" stroke-linejoin="round"/>' % TEAL),
    "zones/icon-ef-closed.svg": svg(
        16, 16,
        '<path d="M6 3 L11 8 L6 13" fill="none" stroke="%s" stroke-width="1.8" '
        'stroke-linecap="round" stroke-linejoin="round"/>' % TEAL),
}


# --- connection, source and recording screens -------------------------------

RED = "#ff0030"
ERROR_RED = "#f42534"

# The three looks of a picture button: pressed, regular and hovered.
LOOKS = {"active": (TEAL_PRESSED, WHITE), "regular": (PANEL, TEAL), "hover": (TEAL, DARK)}


def round_button(size, glyph, look):
    ring, ink = LOOKS[look]
    half = size / 2
    return svg(size, size,
               '<circle cx="%g" cy="%g" r="%g" fill="%s"/>\n%s'
               % (half, half, half - 1, ring, glyph % {"ink": ink}))


PLAY = '<path d="M13 10 L24 17 L13 24 Z" fill="%(ink)s"/>'
PAUSE = ('<rect x="11.5" y="10" width="4" height="14" fill="%(ink)s"/>'
         '<rect x="18.5" y="10" width="4" height="14" fill="%(ink)s"/>')
NEXT = ('<path d="M11 10 L21 17 L11 24 Z" fill="%(ink)s"/>'
        '<rect x="21.5" y="10" width="3" height="14" fill="%(ink)s"/>')
REPLAY = ('<path d="M23 13 A7 7 0 1 0 24 19" fill="none" stroke="%(ink)s" stroke-width="2.2" '
          'stroke-linecap="round"/><path d="M24 8 L24 14 L18 14 Z" fill="%(ink)s"/>')
DOWNLOAD = ('<path d="M17 9 V20 M12 16 L17 21 L22 16" fill="none" stroke="%(ink)s" '
            'stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="M11 24.5 H23" stroke="%(ink)s" stroke-width="2.2" stroke-linecap="round"/>')
CANCEL = ('<path d="M12 12 L22 22 M22 12 L12 22" stroke="%(ink)s" stroke-width="2.4" '
          'stroke-linecap="round"/>')
RECORDING = ('<rect x="9" y="11" width="16" height="12" rx="2" fill="none" stroke="%(ink)s" '
             'stroke-width="1.8"/><circle cx="14" cy="17" r="2.2" fill="%(ink)s"/>'
             '<circle cx="20" cy="17" r="2.2" fill="%(ink)s"/>')
START = '<path d="M17 9 V16 M12 11.5 A7.5 7.5 0 1 0 22 11.5" fill="none" stroke="%(ink)s" ' \
        'stroke-width="2.2" stroke-linecap="round"/>'


def server_icon(colour):
    return svg(24, 24,
               '<g fill="none" stroke="%s" stroke-width="1.6">\n'
               '<rect x="4" y="3.5" width="16" height="7" rx="1.5"/>\n'
               '<rect x="4" y="13.5" width="16" height="7" rx="1.5"/>\n</g>\n'
               '<circle cx="7.5" cy="7" r="1.1" fill="%s"/><circle cx="7.5" cy="17" r="1.1" fill="%s"/>'
               % (colour, colour, colour))


def pencil(colour):
    return svg(16, 16,
               '<path d="M3 13 L3.6 10.2 L10.8 3 L13 5.2 L5.8 12.4 Z M9.6 4.2 L11.8 6.4" '
               'fill="none" stroke="%s" stroke-width="1.3" stroke-linejoin="round"/>' % colour)


def bin_icon(colour):
    return svg(16, 16,
               '<g fill="none" stroke="%s" stroke-width="1.4" stroke-linecap="round">\n'
               '<path d="M2.5 4 H13.5 M6 4 V2.5 H10 V4"/>\n'
               '<path d="M4 4 L4.8 14 H11.2 L12 4"/>\n</g>' % colour)


def gear(colour, size):
    half = size / 2
    teeth = "".join('<rect x="%g" y="%g" width="%g" height="%g" fill="%s" '
                    'transform="rotate(%d %g %g)"/>'
                    % (half - size * 0.07, size * 0.06, size * 0.14, size * 0.2, colour,
                       angle, half, half) for angle in range(0, 360, 45))
    return svg(size, size, teeth +
               '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
               % (half, half, size * 0.28, colour, size * 0.12))


def film(colour):
    return svg(20, 20,
               '<rect x="3" y="4" width="14" height="12" rx="1.5" fill="none" stroke="%s" '
               'stroke-width="1.5"/><path d="M6 4 V16 M14 4 V16" stroke="%s" stroke-width="1.2"/>'
               % (colour, colour))


def record_dot(colour, ring):
    return svg(16, 16, '<circle cx="8" cy="8" r="6.5" fill="none" stroke="%s" stroke-width="1.4"/>'
                       '<circle cx="8" cy="8" r="3.6" fill="%s"/>' % (ring, colour))


for look in ("active", "regular", "hover"):
    for name, glyph in (("play", PLAY), ("pause", PAUSE), ("next", NEXT), ("replay", REPLAY)):
        SVG_ICONS["button-%s-%s.svg" % (name, look)] = round_button(34, glyph, look)
    SVG_ICONS["button_download_%s.svg" % look] = round_button(34, DOWNLOAD, look)
    SVG_ICONS["download_cancel_%s.svg" % look] = round_button(34, CANCEL, look)
    SVG_ICONS["Recording%s.svg" % look.capitalize()] = round_button(34, RECORDING, look)
    # The profile page's logout: the power sign, which the fonts have no glyph of.
    SVG_ICONS["logout_%s.svg" % look] = round_button(34, START, look)

SVG_ICONS.update({
    "Location_startStop_START_REGULAR.svg": round_button(34, START, "hover"),
    "Location_startStop_START_CLICK.svg": round_button(34, START, "active"),
    "Location_startStop_START_HOVER.svg": round_button(34, START, "regular"),
    "Location_startStop_DISCONNECTED_REGULAR.svg": round_button(34, START, "regular"),
    "Location_startStop_DISCONNECTED_CLICK.svg": round_button(34, START, "active"),
    "Location_startStop_DISCONNECTED_HOVER.svg": round_button(34, START, "hover"),
    "DownloadStatus_Error.svg": svg(
        34, 34, '<circle cx="17" cy="17" r="15" fill="%s"/>'
                '<path d="M17 9 V19" stroke="%s" stroke-width="3" stroke-linecap="round"/>'
                '<circle cx="17" cy="24.5" r="1.8" fill="%s"/>' % (ERROR_RED, WHITE, WHITE)),
    "Icon_ServerStandard.svg": server_icon(TEAL_LIGHT),
    "Icon_ServerActive.svg": server_icon(TEAL),
    "edit.svg": pencil(TEAL_LIGHT),
    "editActive.svg": pencil(TEAL),
    "delete.svg": bin_icon(TEAL_LIGHT),
    "deleteActive.svg": bin_icon(TEAL),
    "clear-icon.svg": svg(
        16, 16, '<circle cx="8" cy="8" r="7" fill="%s"/>'
                '<path d="M5.5 5.5 L10.5 10.5 M10.5 5.5 L5.5 10.5" stroke="%s" stroke-width="1.5" '
                'stroke-linecap="round"/>' % (TEAL_LIGHT, WHITE)),
    "ServerConnected.svg": svg(
        60, 60, '<circle cx="30" cy="30" r="27" fill="none" stroke="%s" stroke-width="4"/>'
                '<path d="M18 31 L26 39 L43 22" fill="none" stroke="%s" stroke-width="5" '
                'stroke-linecap="round" stroke-linejoin="round"/>' % (TEAL, TEAL)),
    "FailedConnection.svg": svg(
        60, 60, '<circle cx="30" cy="30" r="27" fill="none" stroke="%s" stroke-width="4"/>'
                '<path d="M21 21 L39 39 M39 21 L21 39" stroke="%s" stroke-width="5" '
                'stroke-linecap="round"/>' % (ERROR_RED, ERROR_RED)),
    "SettingIcon.svg": gear(TEAL, 60),
    "i-setting-regular.svg": gear(TEAL_LIGHT, 20),
    "i-setting-active.svg": gear(TEAL, 20),
    "film-small-active.svg": film(WHITE),
    "FilmSmall_Hover.svg": film(TEAL),
    "FilmSmall_Regular.svg": film(TEAL_LIGHT),
    "RecordingTimer-container.svg": svg(
        117, 30, '<rect x="0.5" y="0.5" width="116" height="29" rx="3" fill="%s" stroke="%s"/>'
                 % (TEAL_LIGHT, PANEL)),
    "recording-active.svg": record_dot(RED, RED),
    "start-recording.svg": record_dot(TEAL_LIGHT, TEAL_LIGHT),
})


# --- zone screens ------------------------------------------------------------

def error_bubble(width, height):
    # A speech bubble pointing up at the field it explains, with a warning
    # mark at its left; the message is drawn over it.
    return svg(width, height,
               '<path d="M4 8 H18 L24 1 L30 8 H%g A4 4 0 0 1 %g 12 V%g A4 4 0 0 1 %g %g H4 '
               'A4 4 0 0 1 0 %g V12 A4 4 0 0 1 4 8 Z" fill="%s"/>\n'
               '<circle cx="18" cy="%g" r="9" fill="%s"/>\n'
               '<path d="M18 %g V%g" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>\n'
               '<circle cx="18" cy="%g" r="1.4" fill="%s"/>'
               % (width - 4, width, height - 4, width - 4, height, height - 4, PANEL,
                  (height + 8) / 2.0, ERROR_RED, (height + 8) / 2.0 - 5, (height + 8) / 2.0 + 1,
                  WHITE, (height + 8) / 2.0 + 4.5, WHITE))


SVG_ICONS.update({
    "zones/zone-editing-duplicate-zone-name-error.svg": error_bubble(240, 70),
    "zones/zone-editing-minZ-maxZ-error.svg": error_bubble(240, 70),
    # A counter line's direction: a crossing arrow over a line.
    "arrow_direction_1.svg": svg(
        30, 30, '<path d="M4 20 H26" stroke="%s" stroke-width="2" stroke-linecap="round"/>'
                '<path d="M15 26 V6 M10 11 L15 6 L20 11" fill="none" stroke="%s" stroke-width="2.2" '
                'stroke-linecap="round" stroke-linejoin="round"/>' % (TEAL_LIGHT, TEAL)),
})


# --- settings rows -----------------------------------------------------------

SVG_ICONS.update({
    # The help mark at a settings row's right end.
    "info-icon.svg": svg(
        24, 24, '<circle cx="12" cy="12" r="10" fill="none" stroke="%s" stroke-width="1.6"/>'
                '<circle cx="12" cy="7.5" r="1.4" fill="%s"/>'
                '<path d="M12 11 V17.5" stroke="%s" stroke-width="2" stroke-linecap="round"/>'
                % (TEAL_LIGHT, TEAL_LIGHT, TEAL_LIGHT)),
})

def download_picture(size):
    # A ring with a gap and a downward arrow, so that its turning shows.
    teal = rgb(TEAL)
    rows = []
    centre = (size - 1) / 2
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = x - centre, y - centre
            distance = (dx * dx + dy * dy) ** 0.5
            on_ring = size * 0.36 <= distance <= size * 0.46 and not (dx > 0 and abs(dy) < size * 0.12)
            on_arrow = (abs(dx) <= size * 0.05 and -size * 0.22 <= dy <= size * 0.12) or \
                       (dy <= size * 0.2 and dy >= size * 0.02 and abs(dx) <= size * 0.2 - dy * 0.9)
            row += bytes(teal + (255,)) if on_ring or on_arrow else bytes(4)
        rows.append(b"\0" + bytes(row))
    return png(size, size, b"".join(rows))


# --- raster logo ------------------------------------------------------------

def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def logo_layers(size):
    """Shapes of the logo, back to front: (colour, inside(x, y)) in units of
    the image's side (0..1)."""
    def rounded_square(x, y):
        r = 0.18
        cx = min(max(x, r), 1 - r)
        cy = min(max(y, r), 1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x <= 1 and 0 <= y <= 1

    def ring(x, y):
        d = ((x - 0.5) ** 2 + (y - 0.5) ** 2) ** 0.5
        return 0.30 <= d <= 0.38

    def mark(x, y):
        bar = 0.30 <= x <= 0.70 and 0.30 <= y <= 0.40
        stem = 0.44 <= x <= 0.56 and 0.30 <= y <= 0.72
        return bar or stem

    return [(rgb(DARK), rounded_square), (rgb(TEAL), ring), (rgb(WHITE), mark)]


def raster(width, height, layers, samples=3):
    """Renders opaque shapes, back to front: (colour, inside(x, y)) with x and
    y in units of the picture's width (y runs down to height / width), with
    samples x samples points per pixel."""
    rows = []
    step = 1.0 / samples
    for py in range(height):
        row = bytearray([0])  # PNG filter: none
        for px in range(width):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) * step) / width
                    y = (py + (sy + 0.5) * step) / width
                    colour = None
                    for layer_colour, inside in layers:
                        if inside(x, y):
                            colour = layer_colour
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        hits += 1
            if hits:
                row += bytes((round(acc[0] / hits), round(acc[1] / hits), round(acc[2] / hits),
                              round(255 * hits / (samples * samples))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(width, height, b"".join(rows))


def render_logo(size):
    return raster(size, size, logo_layers(size))


def png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(png_data, size):
    # One PNG-compressed image; a width or height of 256 is written as 0.
    side = 0 if size >= 256 else size
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png_data), 6 + 16)
    return directory + entry + png_data


def icns(png_data):
    # "ic08" is the 256 x 256 slot, which holds PNG data.
    element = b"ic08" + struct.pack(">I", 8 + len(png_data)) + png_data
    return b"icns" + struct.pack(">I", 8 + len(element)) + element


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode) as out:
        out.write(data)


# Screens with many icons draw them in modules of their own beside this
# file; each has icons() returning {file name: SVG text or PNG bytes}.
ICON_MODULES = ["icons_view_controls", "icons_sensor_screens", "icons_scene_overlay",
                "icons_ptz_calibration"]


def main():
    for name, text in sorted(SVG_ICONS.items()):
        write(os.path.join(HERE, name), text)
    import importlib
    import sys
    sys.path.insert(0, HERE)
    for module in ICON_MODULES:
        for name, data in sorted(importlib.import_module(module).icons().items()):
            write(os.path.join(HERE, name), data)

    logo_256 = render_logo(256)
    write(os.path.join(HERE, "tavrixlogo-256.png"), logo_256)
    write(os.path.join(HERE, "TavrixLogo.png"), render_logo(84))
    write(os.path.join(HERE, "Downloading.png"), download_picture(50))
    write(os.path.join(ICONS, "tavrixlogo-256.png"), logo_256)
    write(os.path.join(ICONS, "tavrixlogo.ico"), ico(logo_256, 256))
    write(os.path.join(ICONS, "tavrixlogo.icns"), icns(logo_256))


if __name__ == "__main__":
    main()
