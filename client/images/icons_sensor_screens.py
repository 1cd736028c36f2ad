"""Icons of the sensor buttons, the sensor details and the track list.

Drawn with the helpers of generate_icons.py, which writes them; run that
script after changing a drawing.

The health colours of the sensor buttons are pure enough in hue (red, green)
to be told apart on a screenshot of the 3-D view; the camera button is a
square, not a disc, so that it never passes for a lidar.
"""

from generate_icons import DARK, ERROR_RED, PANEL, TEAL, TEAL_LIGHT, TEAL_PRESSED, WHITE, raster, rgb, svg

HEALTH_RED = ERROR_RED
HEALTH_GREEN = "#1fbf4a"
AMBER = "#ffad00"
GREY = "#6f8a97"
BODY = "#e6e9ea"

BUTTON = 32


def lidar_glyph(ink):
    # A spinning-head lidar seen from the side: a puck on a short base, with
    # the scan window as a dark band.
    return ('<ellipse cx="16" cy="10.5" rx="6.5" ry="2.2" fill="%(ink)s"/>\n'
            '<path d="M9.5 10.5 V19.5 A6.5 2.2 0 0 0 22.5 19.5 V10.5 Z" fill="%(ink)s"/>\n'
            '<rect x="9.5" y="13.2" width="13" height="3" fill="%(band)s" opacity="0.75"/>\n'
            '<rect x="12.5" y="21" width="7" height="3" rx="1" fill="%(ink)s"/>'
            % {"ink": ink, "band": DARK})


def sensor_button(fill, extra=""):
    return svg(BUTTON, BUTTON,
               '<circle cx="16" cy="16" r="14.5" fill="%s" stroke="%s" stroke-width="1.5"/>\n%s%s'
               % (fill, DARK, lidar_glyph(WHITE), extra))


# A padlock in the lower right: the sensor refused the credentials.
LOCK = ('\n<circle cx="24" cy="24" r="6.5" fill="%s" stroke="%s" stroke-width="1"/>'
        '\n<path d="M21.8 23 V21.6 A2.2 2.2 0 0 1 26.2 21.6 V23" fill="none" stroke="%s" '
        'stroke-width="1.2"/>'
        '\n<rect x="20.8" y="23" width="6.4" height="4.6" rx="0.8" fill="%s"/>'
        % (DARK, WHITE, WHITE, WHITE))

# A stroke through the glyph: no state is known for the sensor.
SLASH = ('\n<path d="M7 7 L25 25" stroke="%s" stroke-width="3.4" stroke-linecap="round"/>'
         '\n<path d="M7 7 L25 25" stroke="%s" stroke-width="1.6" stroke-linecap="round"/>'
         % (GREY, DARK))


def ptz_button(frame, ink, lens):
    # A dome camera on a wall arm, in a rounded square.
    return svg(BUTTON, BUTTON,
               '<rect x="1.5" y="1.5" width="29" height="29" rx="6" fill="%s" stroke="%s" '
               'stroke-width="1.5"/>\n'
               '<rect x="6" y="7" width="20" height="4" rx="1.5" fill="%s"/>\n'
               '<path d="M8.5 11 H23.5 A7.5 7.5 0 0 1 8.5 11 Z" fill="%s"/>\n'
               '<circle cx="16" cy="14.5" r="3" fill="%s"/>\n'
               '<circle cx="16" cy="14.5" r="1.2" fill="%s"/>'
               % (frame, DARK, ink, ink, lens, ink))


def checkbox_dark(fill, border, tick=None):
    body = ('<rect x="0.75" y="0.75" width="12.5" height="12.5" rx="2" fill="%s" stroke="%s" '
            'stroke-width="1.5"/>' % (fill, border))
    if tick:
        body += ('\n<path d="M3.5 7.2 L6 9.7 L10.6 4.6" fill="none" stroke="%s" '
                 'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>' % tick)
    return svg(14, 14, body)


# --- sensor pictures of the details pop-up (raster) ---------------------------

def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def any_of(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def k4_picture():
    # The round model: a cylinder with a dark scan window and a teal ring.
    # Drawn at three times the size it is shown at (the "@3x" of its name).
    body = any_of(ellipse(0.5, 0.22, 0.42, 0.12), box(0.08, 0.22, 0.92, 1.05),
                  ellipse(0.5, 1.05, 0.42, 0.12))
    window = box(0.08, 0.45, 0.92, 0.72)
    ring = box(0.08, 0.84, 0.92, 0.9)
    top = ellipse(0.5, 0.22, 0.34, 0.08)
    return raster(69, 87, samples=4, layers=[(rgb(BODY), body), (rgb(DARK), window), (rgb(TEAL), ring),
                           (rgb(TEAL_LIGHT), top)])


def t2_picture():
    # The box model: an upright block with a round lens and a teal base.
    block = box(0.1, 0.08, 0.9, 1.1)
    lens_rim = ellipse(0.5, 0.52, 0.3, 0.3)
    lens = ellipse(0.5, 0.52, 0.2, 0.2)
    base = box(0.1, 1.1, 0.9, 1.2)
    return raster(46, 58, samples=4, layers=[(rgb(BODY), block), (rgb(PANEL), lens_rim), (rgb(DARK), lens),
                           (rgb(TEAL), base)])


def icons():
    return {
        "sensor-green.svg": sensor_button(HEALTH_GREEN),
        "sensor-red.svg": sensor_button(HEALTH_RED),
        "sensor-un-auth.svg": sensor_button(AMBER, LOCK),
        "sensor-disconnected.svg": sensor_button(TEAL_LIGHT, SLASH),
        "PTZ_Icon_Active.svg": ptz_button(TEAL, DARK, WHITE),
        "PTZ_Icon_Disabled.svg": ptz_button(PANEL, GREY, DARK),
        "i-critical-x.svg": svg(19, 19, '<circle cx="9.5" cy="9.5" r="8.75" fill="%s" '
                                        'stroke="%s" stroke-width="1.5"/>' % (ERROR_RED, WHITE)),
        "CheckboxDark_Regular.svg": checkbox_dark(DARK, TEAL_LIGHT),
        "CheckboxDark_Hover.svg": checkbox_dark(PANEL, TEAL),
        "CheckboxDark_Pressed.svg": checkbox_dark(TEAL_PRESSED, TEAL),
        "CheckboxDark_Active.svg": checkbox_dark(TEAL, TEAL, DARK),
        "k-4-copy@3x.png": k4_picture(),
        "t-2-icon.png": t2_picture(),
    }
