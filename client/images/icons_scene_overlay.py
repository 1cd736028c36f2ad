"""Icons drawn over the 3-D view: the zone's finalize button and the counter
line's warning sign.

Drawn with the helpers of generate_icons.py, which writes them; run that
script after changing a drawing.
"""

from generate_icons import DARK, WHITE, svg

GREEN = "#3fbf5f"
GREEN_LIGHT = "#7be08f"
GREEN_PRESSED = "#1f8a3b"
AMBER = "#f5a623"


def confirm(fill, tick):
    return svg(20, 20,
               '<circle cx="10" cy="10" r="9" fill="%s" stroke="%s" stroke-width="1"/>\n'
               '<path d="M5.5 10.5 L8.7 13.5 L14.5 6.8" fill="none" stroke="%s" '
               'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
               % (fill, WHITE, tick))


def warning_outline():
    return svg(24, 24,
               '<circle cx="12" cy="12" r="9.5" fill="%s" fill-opacity="0.35" stroke="%s" '
               'stroke-width="2"/>\n'
               '<path d="M12 6.5 V13.5" stroke="%s" stroke-width="2.2" stroke-linecap="round"/>\n'
               '<circle cx="12" cy="17" r="1.3" fill="%s"/>' % (DARK, AMBER, AMBER, AMBER))


def icons():
    return {
        "zones/ZoneConfirm_Regular.svg": confirm(GREEN, WHITE),
        "zones/ZoneConfirm_Hover.svg": confirm(GREEN_LIGHT, DARK),
        "zones/ZoneConfirm_Pressed.svg": confirm(GREEN_PRESSED, WHITE),
        "error-outline.svg": warning_outline(),
    }
