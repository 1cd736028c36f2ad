"""Diagrams of the PTZ calibration wizard: where the operator stands for
positions A and B, the camera turned onto them, the samples taken and the
outcome.

Drawn with the helpers of generate_icons.py, which writes them; run that
script after changing a drawing.
"""

from generate_icons import WHITE, svg

GREY = "#8a9aa5"
BLUE = "#3a8fd6"
GREEN = "#3fbf5f"
RED = "#d1162d"


def camera(x, y):
    return ('<rect x="%d" y="%d" width="26" height="16" rx="3" fill="%s"/>\n'
            '<circle cx="%d" cy="%d" r="5" fill="%s"/>\n' % (x, y, GREY, x + 26, y + 8, WHITE))


def person(x, y, colour, label):
    return ('<circle cx="%d" cy="%d" r="6" fill="%s"/>\n'
            '<rect x="%d" y="%d" width="12" height="20" rx="4" fill="%s"/>\n'
            '<text x="%d" y="%d" font-family="sans-serif" font-size="12" fill="%s" '
            'text-anchor="middle">%s</text>\n'
            % (x, y, colour, x - 6, y + 8, colour, x, y + 44, WHITE, label))


def sight(x1, y1, x2, y2, colour, dashed=False):
    dash = ' stroke-dasharray="4 3"' if dashed else ""
    return ('<path d="M%d %d L%d %d" stroke="%s" stroke-width="2"%s/>\n'
            % (x1, y1, x2, y2, colour, dash))


def position_a():
    return svg(200, 100, camera(10, 40) + sight(46, 48, 120, 38, GREY, True)
               + person(130, 20, BLUE, "A"))


def adjust_camera():
    return svg(200, 100, camera(10, 40) + sight(46, 48, 120, 38, GREEN)
               + '<path d="M60 30 A20 20 0 0 1 60 66" fill="none" stroke="%s" '
               'stroke-width="2"/>\n' % GREEN + person(130, 20, BLUE, ""))


def position_b():
    return svg(200, 100, camera(10, 40) + sight(46, 48, 120, 30, GREY, True)
               + person(130, 12, GREY, "A") + sight(130, 60, 170, 60, BLUE)
               + person(176, 20, BLUE, "B"))


def samples():
    body = camera(10, 40)
    for k, (x, y) in enumerate([(110, 14), (140, 40), (120, 70)]):
        body += sight(46, 48, x, y, GREY, True)
        body += '<circle cx="%d" cy="%d" r="7" fill="%s"/>\n' % (x, y, BLUE)
        body += ('<text x="%d" y="%d" font-family="sans-serif" font-size="9" fill="%s" '
                 'text-anchor="middle">%d</text>\n' % (x, y + 3, WHITE, k + 1))
    return svg(200, 100, body)


def outcome(colour, mark):
    return svg(200, 100, '<circle cx="100" cy="50" r="34" fill="none" stroke="%s" '
               'stroke-width="4"/>\n<path d="%s" fill="none" stroke="%s" stroke-width="5" '
               'stroke-linecap="round" stroke-linejoin="round"/>' % (colour, mark, colour))


def icons():
    return {
        "PositionA.svg": position_a(),
        "AdjustCamera.svg": adjust_camera(),
        "PositionB.svg": position_b(),
        "Samples.svg": samples(),
        "Complete.svg": outcome(GREEN, "M84 51 L96 63 L118 39"),
        "Failure.svg": outcome(RED, "M86 36 L114 64 M114 36 L86 64"),
    }
