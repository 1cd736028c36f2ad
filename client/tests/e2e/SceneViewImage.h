#pragma once

// How the 3-D view end-to-end test reads a grab of the client's window: the
// window's layout, the default top view's mapping of the world to the
// screen, colours by hue, and the site's things (clouds, outlines, labels,
// buttons) found where the "view" site of the simulated server puts them.

#include "X11Session.h"

#include <sim_server/SimViewSite.h>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace e2e::view {

namespace site = korvanta::tavrix::sim::view_site;

inline constexpr int WINDOW_WIDTH = 1440;
inline constexpr int WINDOW_HEIGHT = 830;
inline constexpr int BAR_HEIGHT = 60;
inline constexpr int BAR_TOP = WINDOW_HEIGHT - BAR_HEIGHT;
// The view control bar stands right of the 350 wide server area, within
// its 676 wide slot and at most 80 from it.
inline constexpr int CONTROL_BAR_LEFT = 352;
inline constexpr int CONTROL_BAR_WIDTH = 80 + 676;

inline const QRgb BAR = qRgb(0x02, 0x20, 0x2d); // Theme.darkBackgroundColor

// EXIT CONFIGURATION in the bottom bar, left of the status button: it shows
// in configuration mode only.
inline bool exitConfigurationShown(const QImage& image)
{
    int button = 0;
    for (int x = 1170; x < 1325; ++x) {
        button += sameColour(image.pixel(x, BAR_TOP + 22), BAR, 3) ? 0 : 1;
    }
    return button > 100;
}

// The 3-D view between the bars, seen from the default camera: 90 m above
// the origin, looking down with y up, orthographic, a 20 degree field of
// view. Half the view's height is tan(10 degrees) x 90 m.
struct TopView
{
    QRect area{0, BAR_HEIGHT, WINDOW_WIDTH, WINDOW_HEIGHT - 2 * BAR_HEIGHT};
    double pixelsPerMetre = area.height() / (2.0 * std::tan(10.0 * M_PI / 180.0) * 90.0);

    QPoint toScreen(double x, double y) const
    {
        return QPoint(int(std::lround(area.center().x() + 0.5 + x * pixelsPerMetre)),
                      int(std::lround(area.top() + area.height() / 2.0 - y * pixelsPerMetre)));
    }
    int pixels(double metres) const { return int(std::lround(metres * pixelsPerMetre)); }
};
inline const TopView VIEW;

// A colour as a hue; pixels count when saturated and bright enough.
struct Hue
{
    int hue;
    int tolerance = 14;
    int minSaturation = 90;
    int minValue = 50;
};

inline Hue hueOf(const char* colour, int tolerance = 14)
{
    return {QColor(colour).hsvHue(), tolerance};
}

inline bool hasHue(QRgb pixel, const Hue& wanted)
{
    const QColor colour = QColor::fromRgb(pixel);
    if (colour.hsvSaturation() < wanted.minSaturation || colour.value() < wanted.minValue) {
        return false;
    }
    const int d = qAbs(colour.hsvHue() - wanted.hue);
    return qMin(d, 360 - d) <= wanted.tolerance;
}

// The first two colours lidars get, and the outline colours of the site's
// things in the 3-D view.
inline const Hue FIRST_LIDAR = hueOf("#50e3c2", 12);
inline const Hue SECOND_LIDAR = hueOf("#ff0000", 12);
inline const Hue PERSON = hueOf("#80ed2d");
inline const Hue CAR = hueOf("#7166f7");
inline const Hue INCLUSION_ZONE = hueOf("#fe8c40");
inline const Hue FIELD_OF_VIEW = hueOf("#20f720");
// The sensor buttons: the lidars' health colours and the camera's icon.
inline const Hue HEALTH_RED = {0, 20};
inline const Hue HEALTH_GREEN = {125, 35};
inline const Hue CAMERA_ICON = {172, 12};
// The 3-D origin markers' rings: a light blue, brighter than the grid's.
inline const Hue MARKER = {198, 10, 90, 150};

inline bool whitish(QRgb pixel)
{
    const QColor colour = QColor::fromRgb(pixel);
    return colour.value() > 140 && colour.hsvSaturation() < 50;
}

inline int count(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& wanted)
{
    int n = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            n += wanted(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

inline int count(const QImage& image, const QRect& area, const Hue& hue)
{
    return count(image, area, [&hue](QRgb pixel) { return hasHue(pixel, hue); });
}

// The bounding box of the pixels of a hue within area (null when none).
inline QRect extentOf(const QImage& image, const QRect& area,
                      const std::function<bool(QRgb)>& wanted)
{
    QRect extent;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (wanted(image.pixel(x, y))) {
                extent |= QRect(x, y, 1, 1);
            }
        }
    }
    return extent;
}

// A square of side 2 x half around a world point.
inline QRect around(double x, double y, int half)
{
    const QPoint centre = VIEW.toScreen(x, y);
    return QRect(centre.x() - half, centre.y() - half, 2 * half + 1, 2 * half + 1);
}

// Pixels of a hue in the ring between two ranges (metres) around a world
// point.
inline int ringPixels(const QImage& image, double worldX, double worldY, double minRange,
                      double maxRange, const Hue& hue)
{
    const QPoint centre = VIEW.toScreen(worldX, worldY);
    const int inner = VIEW.pixels(minRange);
    const int outer = VIEW.pixels(maxRange);
    int n = 0;
    for (int y = centre.y() - outer; y <= centre.y() + outer; ++y) {
        for (int x = centre.x() - outer; x <= centre.x() + outer; ++x) {
            const int d2 =
                (x - centre.x()) * (x - centre.x()) + (y - centre.y()) * (y - centre.y());
            if (d2 >= inner * inner && d2 <= outer * outer && image.rect().contains(x, y)) {
                n += hasHue(image.pixel(x, y), hue) ? 1 : 0;
            }
        }
    }
    return n;
}

// Pixels of a hue in the ring of a lidar's cloud, clear of the sensor button
// at its centre.
inline int cloudPixels(const QImage& image, const site::Sensor& lidar, const Hue& hue)
{
    return ringPixels(image, lidar.x, lidar.y, site::CLOUD_MIN_RANGE, site::CLOUD_MAX_RANGE, hue);
}

// The colour a lidar's cloud shows: 1 for the first palette colour, 2 for
// the second, 0 when neither clearly.
inline int cloudColour(const QImage& image, const site::Sensor& lidar, int* pixels = nullptr)
{
    const int first = cloudPixels(image, lidar, FIRST_LIDAR);
    const int second = cloudPixels(image, lidar, SECOND_LIDAR);
    if (pixels) {
        *pixels = first + second;
    }
    // A ring of 32 x 360 points covers thousands of pixels.
    if (first >= 1000 && second * 20 < first) {
        return 1;
    }
    return second >= 1000 && first * 20 < second ? 2 : 0;
}

// Share of the points along a world-space segment that have a pixel of the
// hue within 3 pixels.
inline double lineCoverage(const QImage& image, QPointF from, QPointF to, const Hue& hue)
{
    const int steps = 40;
    int hits = 0;
    for (int i = 0; i <= steps; ++i) {
        const QPointF p = from + (to - from) * (double(i) / steps);
        hits += count(image, around(p.x(), p.y(), 3), hue) > 0 ? 1 : 0;
    }
    return double(hits) / (steps + 1);
}

inline double arcCoverage(const QImage& image, QPointF centre, double radius, double from,
                          double to, const Hue& hue)
{
    const int steps = 40;
    int hits = 0;
    for (int i = 0; i <= steps; ++i) {
        const double angle = from + (to - from) * i / steps;
        const QPointF p = centre + radius * QPointF(std::cos(angle), std::sin(angle));
        hits += count(image, around(p.x(), p.y(), 3), hue) > 0 ? 1 : 0;
    }
    return double(hits) / (steps + 1);
}

// The inclusion zone's outline along its four edges.
inline double zoneCoverage(const QImage& image)
{
    double least = 1.0;
    for (int i = 0; i < 4; ++i) {
        const auto* a = site::ZONE_CORNERS[i];
        const auto* b = site::ZONE_CORNERS[(i + 1) % 4];
        // The corners themselves carry handles and neighbouring edges.
        const QPointF from(a[0], a[1]);
        const QPointF to(b[0], b[1]);
        const QPointF shrink = (to - from) * 0.1;
        least = std::min(least, lineCoverage(image, from + shrink, to - shrink, INCLUSION_ZONE));
    }
    return least;
}

// The camera's field of view: its arc and its two sides.
inline double fieldOfViewCoverage(const QImage& image)
{
    const site::Sensor& camera = site::SENSORS[2];
    const QPointF apex(camera.x, camera.y);
    const double r = site::FOV_RADIUS;
    const double span = site::FOV_END - site::FOV_START;
    double least = arcCoverage(image, apex, r, site::FOV_START + 0.1 * span,
                               site::FOV_END - 0.1 * span, FIELD_OF_VIEW);
    for (const double angle : {double(site::FOV_START), double(site::FOV_END)}) {
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Clear of the camera's button at the apex.
        least = std::min(least, lineCoverage(image, apex + 2.5 * direction,
                                             apex + 0.9 * r * direction, FIELD_OF_VIEW));
    }
    return least;
}

// Where a tracked object's box is drawn, found by its outline's hue.
inline QRect boxOf(const QImage& image, const site::Object& object, const Hue& hue)
{
    const int half = VIEW.pixels(std::max(object.length, object.width)) + 15;
    return extentOf(image, around(object.x, object.y, half),
                    [&hue](QRgb pixel) { return hasHue(pixel, hue); });
}

// The id label stands above the box's far corner, in light text: the
// extent of its pixels.
inline QRect labelOf(const QImage& image, const QRect& box)
{
    return extentOf(image, QRect(box.right() - 15, box.top() - 40, 80, 45), &whitish);
}

// The buttons of the view control bar, left to right: the horizontal
// centres of the groups of drawn columns.
inline std::vector<int> controlButtonCentres(const QImage& image)
{
    std::vector<int> centres;
    int start = -1;
    int gap = 0;
    for (int x = CONTROL_BAR_LEFT; x <= CONTROL_BAR_LEFT + CONTROL_BAR_WIDTH; ++x) {
        bool drawn = false;
        for (int y = BAR_TOP + 12; y < WINDOW_HEIGHT - 12 && !drawn; ++y) {
            drawn = !sameColour(image.pixel(x, y), BAR, 30);
        }
        if (drawn) {
            start = start < 0 ? x : start;
            gap = 0;
        } else if (start >= 0 && ++gap >= 5) {
            centres.push_back((start + x - gap) / 2);
            start = -1;
        }
    }
    return centres;
}

// Groups of columns within area that differ from the bar's colour (the
// controls of a bar, captions included), left to right, as [first, last].
inline std::vector<std::pair<int, int>> drawnColumnGroups(const QImage& image, const QRect& area)
{
    std::vector<std::pair<int, int>> groups;
    const QRect inside = area & image.rect();
    int start = -1;
    int last = -1;
    for (int x = inside.left(); x <= inside.right() + 5; ++x) {
        bool drawn = false;
        for (int y = inside.top(); y <= inside.bottom() && !drawn && x <= inside.right(); ++y) {
            drawn = !sameColour(image.pixel(x, y), BAR, 30);
        }
        if (drawn) {
            start = start < 0 ? x : start;
            last = x;
        } else if (start >= 0 && x - last >= 5) {
            groups.emplace_back(start, last);
            start = -1;
        }
    }
    return groups;
}

inline int changedPixels(const QImage& before, const QImage& after, const QRect& area)
{
    int n = 0;
    const QRect inside = area & before.rect() & after.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            n += sameColour(before.pixel(x, y), after.pixel(x, y), 40) ? 0 : 1;
        }
    }
    return n;
}

} // namespace e2e::view
