// End-to-end test of an operator at the "Sensor" tab: the simulated server
// plays its default site ("demo", whose settings document and basic settings
// are in sim_server/SimDemoState.h) on the ports an address alone reaches
// (commands on 17177, HTTP on 8080); tavrix_ui -multi knows it as the last
// server and connects by itself. The test enters configuration mode, opens
// "Sensor", expands "Basic Settings", types a frame rate out of its range and
// then a valid one, applies it, resets the tracks, and sets "Tracking" false
// under "Basic Settings" to find it under its own group only in "Advanced
// Settings", checking each step in window grabs and in the server's request
// log.

#include <QImage>
#include <QProcess>
#include <QtTest>

#include <cctype>
#include <functional>
#include <memory>

#include "SceneViewImage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace sensor_settings_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

const QPoint SENSOR_TAB = configurationTab(Tab::Sensor);

// The "Sensor" page: the "Refresh Tracker" row 56 high, then the "Basic
// Settings" title 30 high with its expand button at the right, its rows 71
// high below; at the bottom "Apply Changes" 90 high above the bar.
const QPoint REFRESH(WINDOW_WIDTH - 12 - 30, PAGE_TOP + 28);
constexpr int BASIC_TITLE_TOP = PAGE_TOP + 56;
const QPoint BASIC_EXPAND(WINDOW_WIDTH - 8 - 8, BASIC_TITLE_TOP + 15);
constexpr int FIRST_ROW_TOP = BASIC_TITLE_TOP + 30;
constexpr int ROW_HEIGHT = 71;
const QPoint APPLY_ALL(WINDOW_WIDTH - 12 - 30, BAR_TOP - 14 - 12);
// The line under each level-1 row, 3 high, at the row's left edge.
const QRgb ROW_LINE = qRgb(0x11, 0x2f, 0x3f);
constexpr int PROBE_X = PANEL_LEFT + 5;
// The error bubble's red warning mark left of its white stroke, under the
// first row.
const QPoint BUBBLE_MARK(PANEL_LEFT + 23 + 20 + 18 - 6, FIRST_ROW_TOP + 62 + 39);
const QRgb ERROR_RED = qRgb(0xf4, 0x25, 0x34);

// The row lines down the probe column between the basic title and the apply
// section: one per shown basic row.
int rowLines(const QImage& image)
{
    int lines = 0;
    bool on = false;
    for (int y = FIRST_ROW_TOP; y < BAR_TOP - 120; ++y) {
        const bool line = sameColour(image.pixel(PROBE_X, y), ROW_LINE, 3);
        if (line && !on) {
            ++lines;
        }
        on = line;
    }
    return lines;
}

// The "False" button of a level-1 bool row ("True" is 72 to its left; rows
// one level deeper sit 9 further right).
constexpr int LEVEL1_FALSE_X = PANEL_LEFT + 23 + 64 + 8 + 32;
const QRgb ACTIVE_BUTTON = qRgb(0x4e, 0xd0, 0xc0);

// The top of the advanced list: below the second header bar ("Basic
// Settings" is the first, "Advanced Settings" the second), or 0.
int advancedListTop(const QImage& image)
{
    const QRgb header = qRgb(0x34, 0x55, 0x68);
    int runs = 0;
    bool on = false;
    for (int y = PAGE_TOP; y < BAR_TOP; ++y) {
        const bool in = sameColour(image.pixel(PROBE_X, y), header, 3);
        if (in && !on) {
            ++runs;
        }
        if (!in && on && runs == 2) {
            return y;
        }
        on = in;
    }
    return 0;
}

// Whether a filled (active) button centred at x shows in the advanced list;
// its caption is centred, so the probe keeps left of it.
bool filled(const QImage& image, int x, int listTop)
{
    int run = 0;
    for (int y = listTop; y < BAR_TOP - 90; ++y) {
        run = sameColour(image.pixel(x - 26, y), ACTIVE_BUTTON, 6) ? run + 1 : 0;
        if (run >= 20) {
            return true;
        }
    }
    return false;
}

// Where the request log shows the frame rate set to `value` (the settings text
// is quoted inside the logged request), or -1.
int frameRateWrite(const QByteArray& log, const QByteArray& value)
{
    for (int at = log.indexOf("FrameRate"); at >= 0; at = log.indexOf("FrameRate", at + 1)) {
        QByteArray after = log.mid(at + 9, 16);
        after.replace("\\", "").replace("\"", "").replace(" ", "").replace(":", "");
        if (after.startsWith(value) &&
            (after.size() == value.size() ||
             !std::isdigit(static_cast<unsigned char>(after.at(value.size()))))) {
            return at;
        }
    }
    return -1;
}

} // namespace

class SensorSettingsE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    SensorSettingsE2eTest() : SimSession("e2e_sensor") {}

private:
    e2e::WalkSteps walk;

    void typeIntoFirstRow(const char* text)
    {
        QVERIFY(x.click(window, QPoint(PANEL_LEFT + 23 + 60, FIRST_ROW_TOP + 44)));
        x.selectAll();
        x.type(text);
        x.moveTo(window, QPoint(WINDOW_WIDTH / 2, 30));
    }

private Q_SLOTS:
    void initTestCase() { start(); }

    void cleanup() { walk.taken(); }

    void cleanupTestCase() { stop(); }

    // Settings -> CONFIRM -> "Sensor": the page asks for the settings
    // document; "Basic Settings" expanded lists the site's four basic rows.
    void basicSettings()
    {
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        serverOutput.clear();
        // A click on a section while the page still slides in is lost.
        QVERIFY(press(SENSOR_TAB));
        QVERIFY2(serverSaid("request Settings"), "the page did not ask for the settings");
        QVERIFY(click(BASIC_EXPAND));
        int lines = 0;
        QVERIFY2(waitForGrab("basic",
                             [&](const QImage& image) {
                                 lines = rowLines(image);
                                 return lines == 4;
                             }),
                 qPrintable(QStringLiteral("%1 basic rows instead of 4").arg(lines)));
    }

    // A frame rate above 20: the bubble shows and APPLY ALL sends nothing; 15
    // and APPLY ALL: the settings write carries it, the section collapses and
    // the document is asked for again.
    void applyFrameRate()
    {
        E2E_AFTER(walk, "basicSettings");
        typeIntoFirstRow("50");
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("bubble",
                             [](const QImage& image) {
                                 return sameColour(image.pixel(BUBBLE_MARK), ERROR_RED, 12);
                             }),
                 "the out-of-range bubble did not show");
        serverOutput.clear();
        QVERIFY(click(APPLY_ALL));
        typeIntoFirstRow("15");
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("fixed",
                             [](const QImage& image) {
                                 return !sameColour(image.pixel(BUBBLE_MARK), ERROR_RED, 12);
                             }),
                 "the bubble stayed");
        QVERIFY(click(APPLY_ALL));
        int write = -1;
        QVERIFY2(waitFor(
                     STEP_TIMEOUT_MS,
                     [&] {
                         serverSaid("FrameRate", 200);
                         write = frameRateWrite(serverOutput, "15");
                         return write >= 0;
                     },
                     200),
                 qPrintable(QString::fromLocal8Bit(serverOutput)));
        QVERIFY2(frameRateWrite(serverOutput, "50") < 0,
                 "the out-of-range value reached the server");
        QVERIFY2(waitFor(
                     STEP_TIMEOUT_MS,
                     [&] {
                         serverSaid("request Settings", 200);
                         return serverOutput.indexOf("request Settings", write) > write;
                     },
                     200),
                 "the document was not asked for again");
        QVERIFY2(waitForGrab("collapsed", [](const QImage& image) { return rowLines(image) == 0; }),
                 "the basic section did not collapse");
    }

    // REFRESH: the track reset reaches the server.
    void refreshTracks()
    {
        E2E_AFTER(walk, "basicSettings");
        serverOutput.clear();
        QVERIFY(click(REFRESH));
        QVERIFY2(serverSaid("request ResetTrack"), "the track reset did not reach the server");
        // Answered, the button takes a second press; a press before the
        // answer is ignored.
        serverOutput.clear();
        QVERIFY2(e2e::clickUntil(
                     STEP_TIMEOUT_MS, [&] { click(REFRESH); },
                     [&] { return serverSaid("request ResetTrack", 50); }),
                 "REFRESH stayed disabled after the answer");
    }

    // "Tracking" set false under "Basic Settings", then "Advanced Settings",
    // the group "Tracking" and its nested group "Filter": the group's own
    // "enabled" shows false, the nested group's "enabled" still true.
    void advancedSettings()
    {
        // From the collapsed section that the apply leaves.
        E2E_AFTER(walk, "applyFrameRate");
        QVERIFY(click(BASIC_EXPAND));
        QVERIFY2(
            waitForGrab("basic_again", [](const QImage& image) { return rowLines(image) == 4; }),
            "the basic rows did not show again");
        QVERIFY(click(QPoint(LEVEL1_FALSE_X, FIRST_ROW_TOP + ROW_HEIGHT + 44)));
        QVERIFY(click(QPoint(WINDOW_WIDTH - 16, BAR_TOP - 90 - 15)));
        int listTop = 0;
        QVERIFY2(waitForGrab("advanced",
                             [&](const QImage& image) {
                                 // The list open pushes its header up from above
                                 // the apply section.
                                 listTop = advancedListTop(image);
                                 return listTop > 0 && listTop < BAR_TOP - 90 - 100;
                             }),
                 "Advanced Settings did not open");
        // Found open while it still slides, the list's top is not where the
        // groups come to rest.
        QVERIFY(standsStill("Advanced Settings opening"));
        listTop = advancedListTop(grab());
        QVERIFY(listTop > 0);
        // The groups "Clustering", "Server" and "Tracking", 34 high each.
        QVERIFY(click(QPoint(WINDOW_WIDTH - 16, listTop + 2 * 34 + 17)));
        QVERIFY2(waitForGrab("tracking",
                             [&](const QImage& image) {
                                 return filled(image, LEVEL1_FALSE_X, listTop) &&
                                        !filled(image, LEVEL1_FALSE_X - 72, listTop);
                             }),
                 "the group's own \"enabled\" does not show false");
        // The separator "Filter" is the group's first row, at the list's top
        // or under the group's header.
        const QImage image = grab();
        int separator = -1;
        for (int y = listTop; y < BAR_TOP - 90 && separator < 0; ++y) {
            if (sameColour(image.pixel(PROBE_X, y), BAR, 3)) {
                separator = y;
            }
        }
        QVERIFY2(separator > 0, "no nested group row");
        QVERIFY(click(QPoint(WINDOW_WIDTH - 16, separator + 20)));
        QVERIFY2(waitForGrab("filter",
                             [&](const QImage& image) {
                                 return filled(image, LEVEL1_FALSE_X - 72 + 9, listTop) &&
                                        !filled(image, LEVEL1_FALSE_X + 9, listTop);
                             }),
                 "the nested group's \"enabled\" does not show true");
    }
};

} // namespace sensor_settings_e2e_test

#define main tavrix_qtest_SensorSettingsE2eTest
QTEST_GUILESS_MAIN(sensor_settings_e2e_test::SensorSettingsE2eTest)
#undef main
#include "SensorSettingsE2eTest.moc"
