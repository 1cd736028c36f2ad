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


def render_logo(size, samples=3):
    layers = logo_layers(size)
    rows = []
    step = 1.0 / samples
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) * step) / size
                    y = (py + (sy + 0.5) * step) / size
                    colour = None
                    for layer_colour, inside in layers:
                        if inside(x, y):
                            colour = layer_colour
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = samples * samples
            alpha = acc[3] / n
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                              round(acc[2] / acc[3]), round(alpha * 255)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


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


def main():
    for name, text in sorted(SVG_ICONS.items()):
        write(os.path.join(HERE, name), text)

    logo_256 = render_logo(256)
    write(os.path.join(HERE, "tavrixlogo-256.png"), logo_256)
    write(os.path.join(HERE, "TavrixLogo.png"), render_logo(84))
    write(os.path.join(ICONS, "tavrixlogo-256.png"), logo_256)
    write(os.path.join(ICONS, "tavrixlogo.ico"), ico(logo_256, 256))
    write(os.path.join(ICONS, "tavrixlogo.icns"), icns(logo_256))


if __name__ == "__main__":
    main()
