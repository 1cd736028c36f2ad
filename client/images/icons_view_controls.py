"""Icons of the view control bar, its popups, the on-screen move controls and the
cloud colour screens.

Drawn with the helpers of generate_icons.py, which writes them; run that
script after changing a drawing.
"""


def icons():
    return {}
