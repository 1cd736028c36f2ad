// End-to-end test of an operator at the zone screens: the simulated server
// plays its default site ("demo": the zones "Gate", "Tree" and "Yard" and the
// counter line "Entrance", see sim_server/SimDemoState.h) on the ports an
// address alone reaches (commands on 17177, HTTP on 8080); tavrix_ui -multi
// knows it as the last server and connects by itself. The test enters
// configuration mode, opens the "Zones/Lines" tab, adds an event zone by
// drawing it in the 3-D view, renames it with APPLY ALL and deletes it again
// from its row's menu, draws a counter line and disables and renames a line
// in one APPLY ALL, hides "Tree" from its menu and inclusions from the
// "Visibility" popup, and starts the client again, checking each step in
// window grabs and in the server's request log.

#include <QImage>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <memory>

#include "SceneViewImage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace zone_screens_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

const QPoint APPLY_ALL(PANEL_LEFT + 150, BAR_TOP - 30);
const QPoint ZONES_TAB = configurationTab(Tab::Zones);
// A column of the page left of every row's buttons and name field.
constexpr int PAGE_PROBE_X = PANEL_LEFT + 2;
// Group headers and rows of the zone tab, 36 high.
const QRgb GROUP_HEADER = qRgb(0x34, 0x55, 0x68);
const QRgb ROW = qRgb(0x22, 0x40, 0x51);
constexpr int ROW_HEIGHT = 36;

// The 3-D view left of the open panel, seen from the default top camera.
const TopView PANEL_VIEW{QRect(0, BAR_HEIGHT, PANEL_LEFT, WINDOW_HEIGHT - 2 * BAR_HEIGHT)};

const Hue EVENT_ZONE = hueOf("#0777fa", 10);
// The exclusion zones' outline is a pale grey-blue.
const Hue EXCLUSION_ZONE{QColor("#5d7b87").hsvHue(), 12, 50, 35};

// The site's zones "Tree" (exclusion) and "Yard" (inclusion): their outlines'
// top edges, in metres.
const QPointF TREE_TOP_LEFT(6.5, 7);
const QPointF TREE_TOP_RIGHT(9.5, 7);
const QPointF YARD_TOP_LEFT(-9.5, -7);
const QPointF YARD_TOP_RIGHT(-6.5, -7);

// The view control bar's "Visibility" button, and its popup's rows above it
// (a 30 high title, then 30 a row): "Exclusions", "Events", "Inclusions", ...
const QPoint VISIBILITY_BUTTON(425, 732);
constexpr int VISIBILITY_FIRST_ROW = 732 - 17 - 21 - 186 + 30 + 15;

// The centres of the zone tab's group headers or rows down the page.
std::vector<int> bands(const QImage& image, QRgb colour)
{
    return rowCentres(image, colour, ROW_HEIGHT, PAGE_PROBE_X);
}

// Share of the points along a world segment with a pixel of the hue within 3
// pixels, in the view beside the open panel.
double panelLineCoverage(const QImage& image, QPointF from, QPointF to, const Hue& hue)
{
    const int steps = 40;
    int hits = 0;
    for (int i = 0; i <= steps; ++i) {
        const QPointF p = from + (to - from) * (double(i) / steps);
        const QPoint centre = PANEL_VIEW.toScreen(p.x(), p.y());
        hits += count(image, QRect(centre.x() - 3, centre.y() - 3, 7, 7), hue) > 0 ? 1 : 0;
    }
    return double(hits) / (steps + 1);
}

// The grid lines crossing a row of the view clear of the site's zones and
// the control bar: the grid turns finer while a zone or a line is drawn.
int gridLines(const QImage& image)
{
    const int y = BAR_TOP - 90;
    int lines = 0;
    bool onLine = false;
    for (int x = 0; x < PANEL_LEFT - 1; ++x) {
        const bool lit = QColor::fromRgb(image.pixel(x, y)).value() > 25;
        lines += lit && !onLine ? 1 : 0;
        onLine = lit;
    }
    return lines;
}

// The corners of the zone the operator draws, in metres, clear of the site's
// zones and counter line.
const std::vector<QPointF> NEW_ZONE{{-18, 0}, {-13, 0}, {-13, 4}, {-18, 4}};

} // namespace

class ZoneScreensE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    ZoneScreensE2eTest() : SimSession("e2e_zones") {}

private:
    // Rows of the three expanded zone groups before the new zone.
    std::size_t rowsBefore = 0;
    e2e::WalkSteps walk;

    // Clicks a world point of the view beside the open panel, as a corner of
    // a drawing: the view takes the ground point under the click itself.
    bool clickPanelPoint(QPointF world)
    {
        const QPoint point = PANEL_VIEW.toScreen(world.x(), world.y());
        const bool clicked = x.click(window, point);
        QThread::msleep(300);
        return clicked;
    }

    // Clicks a group's add button and waits for the drawing to start.
    bool startDrawing(QPoint addButton)
    {
        const int before = gridLines(grab());
        int lines = 0;
        return click(addButton) && waitForGrab("drawing", [&](const QImage& image) {
                   lines = gridLines(image);
                   return lines >= 2 * before + 4;
               });
    }

    // Clicks, then waits for the area to change (a menu opening, a group or
    // row expanding) and to stand still again, so that the next click lands
    // on what opened and not on something still moving.
    bool clickAndWait(QPoint point, const QRect& area, bool settle = true)
    {
        const auto changed = [&area](const QImage& a, const QImage& b) {
            int pixels = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    pixels += sameColour(a.pixel(x, y), b.pixel(x, y), 6) ? 0 : 1;
                }
            }
            // A text cursor's blink is a few dozen pixels.
            return pixels > 150;
        };
        const QImage before = grab();
        if (!click(point) ||
            !waitForGrab("changed", [&](const QImage& image) { return changed(before, image); })) {
            qWarning() << "nothing changed after a click at" << point;
            return false;
        }
        if (!settle) {
            return true;
        }
        QImage last = grab();
        int still = 0;
        return waitForGrab("still", [&](const QImage& image) {
            still = changed(last, image) ? 0 : still + 1;
            last = image;
            return still >= 3;
        });
    }

    // The menu of a row of the page, opening under it.
    bool openRowMenu(int row)
    {
        return clickAndWait(QPoint(WINDOW_WIDTH - 6 - 12, row),
                            QRect(PANEL_LEFT, row + ROW_HEIGHT / 2, 300, 3 * 30 + 8));
    }

private Q_SLOTS:
    void initTestCase() { start(); }

    void cleanup() { walk.taken(); }

    void cleanupTestCase() { stop(); }

    // Settings -> CONFIRM -> "Zones/Lines": the four groups show; expanded,
    // the three zone groups list one zone each (and the event group its
    // violation log row), and the site's counter line shows in the view.
    void zonesTab()
    {
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(click(ZONES_TAB));
        std::vector<int> headers;
        QVERIFY2(waitForGrab("tab",
                             [&](const QImage& image) {
                                 headers = bands(image, GROUP_HEADER);
                                 return headers.size() == 4;
                             }),
                 "the four group headers did not show");
        // Expand the zone groups, lowest first, so the others stay put.
        for (int group = 2; group >= 0; --group) {
            QVERIFY(click(QPoint(PANEL_LEFT + 14, headers[std::size_t(group)])));
        }
        QVERIFY2(waitForGrab("rows",
                             [&](const QImage& image) {
                                 rowsBefore = bands(image, ROW).size();
                                 return rowsBefore == 4;
                             }),
                 qPrintable(QStringLiteral("%1 rows instead of the violation log row and the "
                                           "three zones")
                                .arg(rowsBefore)));
        QVERIFY2(waitForGrab("counter_line",
                             [](const QImage& image) {
                                 const Hue line{QColor("#345568").hsvHue(), 12, 60, 40};
                                 return panelLineCoverage(image, {-3.5, 6}, {3.5, 6}, line) > 0.8;
                             }),
                 "the site's counter line does not show");
    }

    // The event group's add button, four corners and a double click: the
    // server gets AddZone, the new row comes last and its outline shows in
    // the event colour.
    void addEventZone()
    {
        E2E_AFTER(walk, "zonesTab");
        const QImage before = grab();
        const std::vector<int> headers = bands(before, GROUP_HEADER);
        QVERIFY(!headers.empty());
        QVERIFY2(startDrawing(QPoint(WINDOW_WIDTH - 6 - 13, headers[0])),
                 "the event group's add button started no drawing");
        for (const QPointF& corner : NEW_ZONE) {
            QVERIFY(clickPanelPoint(corner));
        }
        QVERIFY(
            x.doubleClick(window, PANEL_VIEW.toScreen(NEW_ZONE.back().x(), NEW_ZONE.back().y())));
        if (!serverSaid("request AddZone")) {
            e2e::keepForInspection(grab(), "e2e_zones_drawn.png");
            QFAIL("the server got no AddZone");
        }
        QVERIFY2(waitForGrab("added",
                             [&](const QImage& image) {
                                 if (bands(image, ROW).size() != rowsBefore + 1) {
                                     return false;
                                 }
                                 for (std::size_t i = 0; i < NEW_ZONE.size(); ++i) {
                                     const QPointF& a = NEW_ZONE[i];
                                     const QPointF& b = NEW_ZONE[(i + 1) % NEW_ZONE.size()];
                                     if (panelLineCoverage(image, a, b, EVENT_ZONE) < 0.7) {
                                         return false;
                                     }
                                 }
                                 return true;
                             }),
                 "the new event zone's row or outline did not show");
    }

    // The new row's name typed over and APPLY ALL: the server gets EditZone
    // with the new name.
    void renameAndApply()
    {
        E2E_AFTER(walk, "addEventZone");
        const std::vector<int> rows = bands(grab(), ROW);
        QVERIFY(rows.size() == rowsBefore + 1);
        // The event group's last row, its name field open beside it.
        QVERIFY(click(QPoint(PANEL_LEFT + 220, rows[2])));
        x.selectAll();
        x.type("dock");
        x.key(XK_Return);
        serverOutput.clear();
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(serverSaid("request EditZone"), "the server got no EditZone");
        QVERIFY2(serverSaid("dock"), qPrintable(QString::fromLocal8Bit(serverOutput)));
    }

    // The new row's menu -> delete: the server gets RemoveZone and the row
    // goes.
    void deleteEventZone()
    {
        E2E_AFTER(walk, "renameAndApply");
        // The other rows were blocked while the new one was being renamed;
        // the window may still show a frame from before APPLY ALL.
        std::vector<int> rows;
        QVERIFY2(waitForGrab("applied",
                             [&](const QImage& image) {
                                 rows = bands(image, ROW);
                                 return rows.size() == rowsBefore + 1;
                             }),
                 "the rows did not show unblocked after APPLY ALL");
        // The event group's last row: the new zone follows the violation log
        // row and "Gate".
        const int row = rows[2];
        QVERIFY(openRowMenu(row));
        // The menu opens under the row, its delete button third of three.
        QVERIFY(click(QPoint(WINDOW_WIDTH - 4 - 17, row + ROW_HEIGHT / 2 + 4 + 2 * 30 + 15)));
        QVERIFY2(serverSaid("request RemoveZone"), "the server got no RemoveZone");
        QVERIFY2(waitForGrab("deleted",
                             [&](const QImage& image) {
                                 return bands(image, ROW).size() == rowsBefore &&
                                        panelLineCoverage(image, NEW_ZONE[0], NEW_ZONE[1],
                                                          EVENT_ZONE) < 0.2;
                             }),
                 "the deleted zone's row or outline stayed");
    }
    // A counter line drawn with the group's add button, two points and a
    // double click: addCounterLine arrives and the line shows with its
    // arrow. Then disabled and renamed in one APPLY ALL: the server gets the
    // enable under the old name first, then the rename carrying the disabled
    // flag, so it holds the line disabled under the new name.
    void drawCounterLine()
    {
        E2E_AFTER(walk, "zonesTab");
        const std::vector<int> headers = bands(grab(), GROUP_HEADER);
        QVERIFY(headers.size() == 4);
        QVERIFY2(startDrawing(QPoint(WINDOW_WIDTH - 6 - 13, headers[3])),
                 "the counter line group's add button started no drawing");
        serverOutput.clear();
        const std::vector<QPointF> points{{-16, -4}, {-10, -4}};
        for (const QPointF& corner : points) {
            QVERIFY(clickPanelPoint(corner));
        }
        QVERIFY(x.doubleClick(window, PANEL_VIEW.toScreen(points[1].x(), points[1].y())));
        QVERIFY2(serverSaid("addCounterLine"), "the server got no addCounterLine");
        // The line, and its arrow from (-13, -8) to (-13, -4.75).
        const Hue line{QColor("#345568").hsvHue(), 12, 60, 40};
        QVERIFY2(
            waitForGrab("counter_line_drawn",
                        [&](const QImage& image) {
                            return panelLineCoverage(image, {-15.5, -4}, {-10.5, -4}, line) > 0.8 &&
                                   panelLineCoverage(image, {-13, -7.5}, {-13, -5.25}, line) > 0.8;
                        }),
            "the drawn counter line or its arrow does not show");

        // The group expanded: the rows follow the names' order, the new
        // line ("Counter Line 0") before "Entrance".
        const QRect page(PANEL_LEFT, PAGE_TOP, 300, BAR_TOP - PAGE_TOP);
        QVERIFY(clickAndWait(QPoint(PANEL_LEFT + 14, headers[3]), page));
        const int row = headers[3] + ROW_HEIGHT;
        QVERIFY(clickAndWait(QPoint(PANEL_LEFT + 14, row), page));
        QVERIFY(openRowMenu(row));
        // The menu's enable check, first of three.
        QVERIFY(click(QPoint(WINDOW_WIDTH - 4 - 17, row + ROW_HEIGHT / 2 + 4 + 15)));
        QVERIFY(click(QPoint(PANEL_LEFT + 220, row)));
        x.selectAll();
        x.type("exit");
        x.key(XK_Return);
        serverOutput.clear();
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(serverSaid("new_name"), "the server got no rename");
        // The rename's whole line, and the edit logged before it.
        const auto editsLogged = [&] {
            QList<QByteArray> found;
            for (const QByteArray& request : serverOutput.split('\n')) {
                if (request.contains("editCounterLine")) {
                    found << request;
                }
            }
            return found;
        };
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             serverSaid("\n", 0);
                             return serverOutput.indexOf('\n', serverOutput.indexOf("new_name")) >
                                        0 &&
                                    editsLogged().size() >= 2;
                         }),
                 serverOutput.constData());
        const QList<QByteArray> edits = editsLogged();
        QVERIFY2(edits.size() == 2, serverOutput.constData());
        QVERIFY2(edits[0].contains("Counter Line 0") && !edits[0].contains("new_name") &&
                     edits[0].contains("false"),
                 edits[0].constData());
        QVERIFY2(edits[1].contains("new_name") && edits[1].contains("exit") &&
                     edits[1].contains("false"),
                 edits[1].constData());
    }

    // "Tree" hidden from its row's menu and inclusions from the "Visibility"
    // popup: both outlines go; after a restart of the client inclusions are
    // still hidden.
    void hideZones()
    {
        E2E_AFTER(walk, "zonesTab");
        QVERIFY2(waitForGrab("shown",
                             [](const QImage& image) {
                                 return panelLineCoverage(image, TREE_TOP_LEFT, TREE_TOP_RIGHT,
                                                          EXCLUSION_ZONE) > 0.7 &&
                                        panelLineCoverage(image, YARD_TOP_LEFT, YARD_TOP_RIGHT,
                                                          INCLUSION_ZONE) > 0.7;
                             }),
                 "the site's zones Tree and Yard do not show");
        const std::vector<int> headers = bands(grab(), GROUP_HEADER);
        QVERIFY(headers.size() == 4);
        // "Tree", the exclusion group's one row; its menu opens under it,
        // the view check second of three.
        const int tree = headers[1] + ROW_HEIGHT;
        QVERIFY(openRowMenu(tree));
        QVERIFY(click(QPoint(WINDOW_WIDTH - 4 - 17, tree + ROW_HEIGHT / 2 + 4 + 30 + 15)));
        QVERIFY2(waitForGrab("tree_hidden",
                             [](const QImage& image) {
                                 return panelLineCoverage(image, TREE_TOP_LEFT, TREE_TOP_RIGHT,
                                                          EXCLUSION_ZONE) < 0.2 &&
                                        panelLineCoverage(image, YARD_TOP_LEFT, YARD_TOP_RIGHT,
                                                          INCLUSION_ZONE) > 0.7;
                             }),
                 "hiding Tree from its menu did not hide it alone");

        // The popup over the view, whose clouds never stand still: opened,
        // it stays where it is.
        QVERIFY(clickAndWait(VISIBILITY_BUTTON,
                             QRect(VISIBILITY_BUTTON.x() - 40, VISIBILITY_FIRST_ROW - 15, 80, 150),
                             false));
        QVERIFY(click(QPoint(VISIBILITY_BUTTON.x(), VISIBILITY_FIRST_ROW + 2 * 30)));
        QVERIFY2(waitForGrab("inclusions_hidden",
                             [](const QImage& image) {
                                 return panelLineCoverage(image, YARD_TOP_LEFT, YARD_TOP_RIGHT,
                                                          INCLUSION_ZONE) < 0.2;
                             }),
                 "hiding inclusions did not hide Yard");

        // Closed (its leak check runs at that end) and started again: back to
        // the server by itself, in monitor mode with the view over the whole
        // width.
        const QString closed = e2e::stopClient(*client, x, window, STEP_TIMEOUT_MS);
        QVERIFY2(closed.isEmpty(), qPrintable(closed));
        serverOutput.clear();
        startClient();
        if (QTest::currentTestFailed()) {
            return;
        }
        // Back at the server first (its request log), then drawn: a busy
        // machine takes most of a step's limit for the start alone.
        QVERIFY2(serverSaid("request GetZones", START_TIMEOUT_MS),
                 "the restarted client did not ask the server for its zones");
        QVERIFY2(waitForGrab("restarted",
                             [&](const QImage& image) {
                                 return lineCoverage(image, {-1.5, 1}, {1.5, 1}, EVENT_ZONE) >
                                            0.7 &&
                                        lineCoverage(image, TREE_TOP_LEFT, TREE_TOP_RIGHT,
                                                     EXCLUSION_ZONE) > 0.7;
                             }),
                 "the site's zones did not show after the restart");
        QVERIFY2(lineCoverage(grab(), YARD_TOP_LEFT, YARD_TOP_RIGHT, INCLUSION_ZONE) < 0.2,
                 "inclusions show again after the restart");
    }
};

} // namespace zone_screens_e2e_test

#define main tavrix_qtest_ZoneScreensE2eTest
QTEST_GUILESS_MAIN(zone_screens_e2e_test::ZoneScreensE2eTest)
#undef main
#include "ZoneScreensE2eTest.moc"
