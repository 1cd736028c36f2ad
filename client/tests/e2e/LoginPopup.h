#pragma once

// The login popup in a grab of the client's window: 360 wide in the
// window's middle, as high as the face it shows, filled in the theme's popup
// colour inside a one-pixel border.
#include "SceneViewImage.h"

#include <QImage>
#include <QPoint>
#include <QRect>

namespace e2e {
namespace login {

inline constexpr int WIDTH = 360;
inline constexpr QRgb FILL = qRgb(0x22, 0x40, 0x51);

// The popup's rectangle, found as the longest run of its fill down its left
// padding; empty when no popup shows.
inline QRect popupIn(const QImage& image)
{
    const int left = (view::WINDOW_WIDTH - WIDTH) / 2;
    int bestTop = 0;
    int bestLength = 0;
    int top = -1;
    for (int y = 0; y <= image.height(); ++y) {
        const bool fill = y < image.height() && sameColour(image.pixel(left + 6, y), FILL, 3);
        if (fill && top < 0) {
            top = y;
        } else if (!fill && top >= 0) {
            if (y - top > bestLength) {
                bestTop = top;
                bestLength = y - top;
            }
            top = -1;
        }
    }
    return bestLength < 150 ? QRect() : QRect(left, bestTop - 1, WIDTH, bestLength + 2);
}

// The centres of the sign-in face's user name and password fields.
inline QPoint userField(const QRect& popup) { return popup.topLeft() + QPoint(150, 109); }
inline QPoint passwordField(const QRect& popup) { return popup.topLeft() + QPoint(150, 178); }

} // namespace login
} // namespace e2e
