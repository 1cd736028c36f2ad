// A counter line drawn by Qt3D on Xvfb: its segments in the "CounterLine"
// colour, its arrow and its label; hiding the line removes them. Judged by
// hue against the same view without the line (materials shade colours).

#include "messages/UiMsgBoard.h"
#include "scene/TavrixRootEntity.h"
#include "zones/TavrixCounterLines.h"

#include "SceneTestSupport.h"

#include <QJsonDocument>
#include <QtTest>

using korvanta::tavrix::messaging::UiMsgBoard;
using tavrix_ui::TavrixCounterLines;

namespace {

// Pixels whose hue lies within tolerance of colour's (and saturated and
// bright enough to be no background).
int pixelsOfHue(const QImage& image, const char* colour, int minSaturation, int tolerance = 12)
{
    // "#345568" has the channels 52, 85 and 104, which gives a hue near 202 and a saturation of
    // 127, so the minimum of 60 used below leaves room for shading.
    const int hue = QColor(colour).hsvHue();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // This must come before the hue is used: QColor reports hue -1 for pure greys, which
            // have saturation 0 and are dropped here.
            if (c.hsvSaturation() < minSaturation || c.value() < 40) {
                continue;
            }
            // Hue is an angle, so the shorter way round counts: 355 against 5 differs by 350,
            // taken as 360 - 350 = 10, within the default tolerance.
            const int d = qAbs(c.hsvHue() - hue);
            n += qMin(d, 360 - d) <= tolerance ? 1 : 0;
        }
    }
    return n;
}

// Light, nearly grey pixels: the label's colour.
int labelPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            n += (c.value() > 150 && c.hsvSaturation() > 20 && c.hsvSaturation() < 110) ? 1 : 0;
        }
    }
    return n;
}

QString addPush()
{
    // Three points make two segments. The direction runs at x = -4, above the middle of segment 0,
    // and stops at y = 5, one unit short of the line.
    const QVariantMap line{
        {"name", "Gate"},
        {"Points", QVariantList{QVariantMap{{"x", -8}, {"y", 4}}, QVariantMap{{"x", 0}, {"y", 4}},
                                QVariantMap{{"x", 8}, {"y", 6}}}},
        {"enabled", true},
        {"UserDirection", QVariantMap{{"segmentIndex", 0},
                                      {"direction", "FORWARD"},
                                      {"Point0", QVariantMap{{"x", -4}, {"y", 9}}},
                                      {"Point1", QVariantMap{{"x", -4}, {"y", 5}}}}}};
    const QVariantMap message{
        {"group", "COUNTERLINE"},
        {"command",
         QVariantMap{{"id", "addCounterLine"}, {"mode", "AddCounterLine"}, {"params", line}}}};
    return QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact));
}

} // namespace

class CounterLinesRenderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(view.open()); }

    // Closes the window before the members are destroyed, while the board still exists.
    void cleanupTestCase() { view.window.reset(); }

    void lineArrowAndLabel()
    {
        TavrixCounterLines& lines = *TavrixCounterLines::instance();
        QCOMPARE(TavrixCounterLines::rootEntity(), view.root);
        // The baseline has to be taken before the push, since every later count is compared with
        // it.
        const QImage empty = grab();
        lines.onCounterLineJsonPush(addPush());
        lines.setCounterLines();
        const auto& entry = lines.table().value("Gate");
        // The segments and the shaft must exist here, because the arrow is later judged with the
        // segments switched off.
        QVERIFY(entry.arrowShaft && entry.segmentLines.size() == 2);
        const QImage shown = grab();
        const int lineEmpty = pixelsOfHue(empty, "#345568", 60);
        const int lineShown = pixelsOfHue(shown, "#345568", 60);
        QVERIFY2(lineShown > lineEmpty + 60,
                 qPrintable(QStringLiteral("%1 vs %2").arg(lineShown).arg(lineEmpty)));
        const int labelEmpty = labelPixels(empty);
        const int labelShown = labelPixels(shown);
        QVERIFY2(labelShown > labelEmpty + 20,
                 qPrintable(QStringLiteral("%1 vs %2").arg(labelShown).arg(labelEmpty)));

        // The arrow alone: hide the segments, keep the shaft and heads.
        for (const auto& segment : entry.segmentLines) {
            segment->setEnabled(false);
        }
        const int arrowOnly = pixelsOfHue(grab(), "#345568", 60);
        // The lower bound shows that the arrow is drawn in the line's hue, the upper one that the
        // segments had added pixels of their own.
        QVERIFY2(arrowOnly > lineEmpty + 10 && arrowOnly < lineShown,
                 qPrintable(QStringLiteral("%1 of %2").arg(arrowOnly).arg(lineShown)));

        // The segments are already disabled, so what has to vanish now is the arrow and the label.
        lines.counterLineVisibilityChanged("Gate", false);
        const QImage hidden = grab();
        QVERIFY(qAbs(pixelsOfHue(hidden, "#345568", 60) - lineEmpty) <= 10);
        QVERIFY(qAbs(labelPixels(hidden) - labelEmpty) <= 10);
    }

private:
    QImage grab()
    {
        return scene_test::grabWhenSettled(*view.window, QStringLiteral("counterlines"), grabs);
    }

    // Declared before the view, so it is built first and destroyed last.
    UiMsgBoard board;
    scene_test::ViewWindow view;
    int grabs = 0;
};

// Drawing needs a GUI application object, hence not the guiless variant.
QTEST_MAIN(CounterLinesRenderTest)
#include "CounterLinesRenderTest.moc"
