"""Icons of the sensor buttons, the sensor details and the track list.

Drawn with the helpers of generate_icons.py, which writes them; run that
script after changing a drawing.
"""


def icons():
    return {}
