// Zones of each kind and two tracked objects drawn by Qt3D on Xvfb, judged by
// hue (materials shade colours, so exact values vary).

#include "messages/UiMsgBoard.h"
#include "qml/QmlRegistration.h"
#include "scene/TavrixRootEntity.h"
#include "server_context/PointcloudContext.h"
#include "zones/ZoneBackend.h"

#include "SceneTestSupport.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using korvanta::tavrix::messaging::UiMsgBoard;
namespace kcl = korvanta::kcl;

namespace {

// Builds an axis-aligned square zone whose lower left corner is (x, y): square(1, -16, 2, 5)
// covers x -16 to -11 and y 2 to 7. The id goes into the last byte of an otherwise zero uuid, so
// zones with different ids get different map keys.
std::shared_ptr<Zone3dTavrix> square(unsigned char id, double x, double y, double size)
{
    boost::uuids::uuid uuid{};
    uuid.data[15] = id;
    return std::make_shared<Zone3dTavrix>(
        std::make_shared<Polygon>("zone" + std::to_string(id),
                                  std::vector<Point>{Point(x, y), Point(x + size, y),
                                                     Point(x + size, y + size),
                                                     Point(x, y + size)}),
        0.0, 2.0, uuid);
}

// Both objects lie at y = -5, away from the zones at y 2 to 7, so their pixels can be told apart.
// The test looks up the person's box by id 41, so that id must stay the same here and there.
Trackables objects()
{
    Trackables set;
    const auto add = [&](std::uint64_t id, float x, float y, float l, float w,
                         const korvanta::tavrix::Classification& cls) {
        korvanta::core::StateValues v(x, y, 1, 0, 0, 0, 0, 0, 0, x, y, 1, l, w, 2, 0, 0, 0, 0, 0);
        set.insert(
            id, TrackableRecord{korvanta::tavrix::CoordinateFrame(0), kcl::TimeStamp{0},
                                TrackableState(v, kcl::Compound<kcl::SensorID>(kcl::SensorID{"s"})),
                                cls, kcl::CameraID{""}});
    };
    add(41, -6, -5, 3, 3, korvanta::tavrix::Classification::person);
    add(42, 6, -5, 5, 3, korvanta::tavrix::Classification::passengerVehicle);
    return set;
}

struct Hue
{
    int hue;
    int minSaturation;
};

// Dark and greyish pixels are refused first, because their hue says little and an achromatic
// colour reports hue -1.
bool hueNear(QRgb pixel, const Hue& wanted, int tolerance = 15)
{
    const QColor c = QColor::fromRgb(pixel);
    if (c.hsvSaturation() < wanted.minSaturation || c.value() < 40) {
        return false;
    }
    const int d = qAbs(c.hsvHue() - wanted.hue);
    // Hue is an angle, so the shorter way round counts: 355 against 5 gives d = 350, then 360 -
    // 350 = 10, which is within the tolerance of 15.
    return qMin(d, 360 - d) <= tolerance;
}

// The saturation floor must lie below that of the wanted colour. #5d7b87 has a saturation of about
// 79 out of 255, so the default of 90 would refuse it and the exclusion zone passes 50 instead.
Hue hueOf(const char* colour, int minSaturation = 90)
{
    return {QColor(colour).hsvHue(), minSaturation};
}

// Pixels of the hue, and their mean value (brightness).
std::pair<int, double> measure(const QImage& image, const Hue& hue)
{
    int n = 0;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (hueNear(p, hue)) {
                ++n;
                sum += QColor::fromRgb(p).valueF();
            }
        }
    }
    // With no matching pixel the mean is given as 0.0 instead of dividing by zero.
    return {n, n ? sum / n : 0.0};
}

// Gives the smallest rectangle holding every pixel of the hue, in image coordinates. Uniting with
// a null QRect yields the other rectangle, so the first match starts the area; without a match the
// result stays null, with width and height 0.
QRect areaOf(const QImage& image, const Hue& hue)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (hueNear(image.pixel(x, y), hue)) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

// The area must be non-empty, as its size is the divisor, and lie inside the image. QRect's
// right() and bottom() are the last column and row inside it, hence the <= in the loops.
double meanLightness(const QImage& image, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            sum += QColor::fromRgb(image.pixel(x, y)).lightness();
        }
    }
    return sum / (area.width() * area.height());
}

// Counts bright pixels with hardly any colour, which is how label text differs from the tinted
// faces and outlines. The area must lie inside the image.
int whitish(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            n += (c.value() > 120 && c.hsvSaturation() < 40) ? 1 : 0;
        }
    }
    return n;
}

} // namespace

class ShapesRenderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(view.open());
        context = view.context;
        root = view.root;
    }

    void cleanupTestCase() { view.window.reset(); }

    // Compares grabs of one view taken in sequence: empty, with zones and objects, with one box
    // highlighted, and with labels off. Each step builds on the scene left by the one before, so
    // the order matters.
    void zonesAndBoxes()
    {
        using Map = TavrixPolygonEditor::ZonesMap;
        // Must be grabbed before any zone is applied, since it is the baseline for the pixel
        // counts.
        const QImage empty = grab();
        const auto event = square(1, -16, 2, 5);
        const auto exclusion = square(2, -7, 2, 5);
        const auto inclusion = square(3, 2, 2, 5);
        root->applyEventZones(Map{{event->getId(), event}}, true);
        root->applyExclusionZones(Map{{exclusion->getId(), exclusion}}, true);
        root->applyInclusionZones(Map{{inclusion->getId(), inclusion}}, true);
        boost::uuids::uuid fov{};
        // 4 follows the ids 1 to 3 given to square(), so the four zones have distinct uuids.
        fov.data[15] = 4;
        root->setCameraFovZone(fov, "camera", {{11, 2, 0}, {16, 2, 0}, {16, 7, 0}, {11, 7, 0}},
                               false);
        const QImage withLabels = showObjects();

        const std::vector<std::pair<const char*, Hue>> outlines{
            {"event", hueOf("#0777fa")},     {"exclusion", hueOf("#5d7b87", 50)},
            {"inclusion", hueOf("#fe8c40")}, {"field of view", hueOf("#20f720")},
            {"person", hueOf("#80ed2d")},    {"passenger vehicle", hueOf("#7166f7")}};
        // Against the empty view: the grid shares the exclusion zones' hue.
        for (const auto& [what, hue] : outlines) {
            QVERIFY2(measure(withLabels, hue).first > measure(empty, hue).first + 40, what);
        }

        // A highlighted box is drawn lighter: its area, found by its outline's
        // hue, is brighter on the whole.
        const QRect box = areaOf(withLabels, hueOf("#80ed2d"));
        // Also guards meanLightness() below, which divides by the area of this rectangle.
        QVERIFY(box.width() > 10 && box.height() > 10);
        const double plain = meanLightness(withLabels, box);
        // The same ids are handed in again by showObjects(), so the highlighted box has to survive
        // another pass. The highlight is not taken back and is still set in the grab without
        // labels.
        root->trackableShapes().at(41)->setHighlighted(true);
        // The rectangle found in the plain image is used again, so both means cover the same
        // pixels.
        const double lit = meanLightness(showObjects(), box);
        // The faces are translucent over the view's dark ground, so the gain
        // is told relative to the plain box.
        QVERIFY2(lit > plain * 1.05, qPrintable(QStringLiteral("%1 vs %2").arg(lit).arg(plain)));

        // The id label (light text) stands above the box's far corner and
        // goes with trackIdShow.
        const QRect labelArea(box.right() - 5, box.top() - 16, 40, 15);
        // The rectangle above spans rows top - 16 to top - 2, which keeps it clear of the
        // outline's top row. With labels off it must hold no whitish pixel at all, so the count
        // with labels on can only come from the text.
        root->setTrackIdShow(false);
        const QImage withoutLabels = showObjects();
        const int shown = whitish(withLabels, labelArea);
        const int hidden = whitish(withoutLabels, labelArea);
        QVERIFY2(shown > 10 && hidden == 0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(shown).arg(hidden)));
        root->setTrackIdShow(true);
    }

private:
    // Hands a set of the two objects to the scene as the render-time take
    // does, runs the GUI pass, waits for drawn frames and grabs the window.
    QImage showObjects()
    {
        Trackables set = objects();
        root->setTrackables(set);
        root->updateTrackableShapes();
        root->refreshTrackableIds(false);
        bool changed = true;
        root->selectZoneAt(changed, nullptr);
        // The geometries copy their buffers when the context reports new data.
        Q_EMIT context->dataUpdated();
        return grab();
    }

    QImage grab()
    {
        return scene_test::grabWhenSettled(*view.window, QStringLiteral("shapes"), grabs);
    }

    UiMsgBoard board;
    scene_test::ViewWindow view;
    TavrixRootEntity* root = nullptr;
    scene_test::ViewContext* context = nullptr;
    int grabs = 0;
};

// QTEST_MAIN defines a function called main. Renaming it for the length of the macro gives it a
// name of its own, so that several test classes can be linked into one program.
#define main tavrix_qtest_ShapesRenderTest
QTEST_MAIN(ShapesRenderTest)
#undef main
#include "ShapesRenderTest.moc"
