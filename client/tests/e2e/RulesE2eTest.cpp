// End-to-end test of an operator at the rule screens: the simulated server
// plays its default site ("demo", see sim_server/SimDemoState.h: the
// recording rule "Record_Gate", the PTZ rules "Follow_Gate" (order 0) and
// "Follow_Gate_Night" (order 1), the network action "Notify_Entrance", and
// timing and stitching values of its own) on the ports an address alone
// reaches (commands on 17177, HTTP on 8080); tavrix_ui -multi knows it as the
// last server and connects by itself. The test enters configuration mode,
// opens the "Rules" tab, adds a recording rule on "Gate" with a weekly
// schedule, moves the lower PTZ rule up and deletes a rule whose name field
// was typed over, checking each step in window grabs and in the server's
// request log.

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "SceneViewImage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace rules_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

const QPoint RULES_TAB = configurationTab(Tab::Rules);

// The rules page: a column 10 in from the panel's left, its rule rows and
// the new-rule form in the rows' colour, a selected PTZ row in the header
// colour; a row's expand button 4 in, its name field after it.
constexpr int PAGE_LEFT = PANEL_LEFT + 10;
constexpr int ROW_PROBE_X = PAGE_LEFT + 2;
const QRgb ROW = qRgb(0x22, 0x40, 0x51);
const QRgb SELECTED_ROW = qRgb(0x34, 0x55, 0x68);
constexpr int MIN_ROW_HEIGHT = 30;
const QPoint ADD(PAGE_LEFT + 16, 154);
const QPoint GLOBAL_EXPAND(PAGE_LEFT + 10, 221);
// "Move Up" in the PTZ group's header; a rule row's "Delete Rule".
constexpr int MOVE_UP_X = 1307;
constexpr int DELETE_X = WINDOW_WIDTH - 50;
// PTZ time switching's knob stands right when on, left when off.
const QPoint TIME_SWITCH_ON(1393, 263);
const QPoint TIME_SWITCH_OFF(1365, 263);

// The new-rule form below "ADD", a recording rule's: its schedule switch,
// the start and stop pickers (a drop-down of an hour and a minute wheel
// below each), the day switches in two columns and CONFIRM.
const QPoint SCHEDULE_SWITCH(1350, 342);
const QPoint SCHEDULE_LABEL(1213, 336);
const QPoint START_PICKER(1250, 381);
const QPoint STOP_PICKER(1386, 381);
const QPoint MONDAY(1300, 420);
const QPoint FRIDAY(1300, 504);
const QPoint NEW_RULE_CONFIRM(1256, 582);

// A run of a colour down the probe column: its top and bottom.
struct Band
{
    int top;
    int bottom;
    int centre() const { return (top + bottom) / 2; }
};

// The runs of a colour down the probe column at least a collapsed row high.
std::vector<Band> bands(const QImage& image, QRgb colour, int probeX = ROW_PROBE_X)
{
    std::vector<Band> found;
    for (const auto& [top, bottom] : e2e::runsWhere(PAGE_TOP, BAR_TOP, MIN_ROW_HEIGHT, [&](int y) {
             return sameColour(image.pixel(probeX, y), colour, 3);
         })) {
        found.push_back({top, bottom});
    }
    return found;
}

// The rows of the rule groups, selected or not, top to bottom.
std::vector<Band> ruleRows(const QImage& image)
{
    std::vector<Band> rows = bands(image, ROW);
    for (const Band& band : bands(image, SELECTED_ROW)) {
        rows.push_back(band);
    }
    std::sort(rows.begin(), rows.end(), [](const Band& a, const Band& b) { return a.top < b.top; });
    return rows;
}

// The request log's lines holding a text.
QList<QByteArray> requestsOf(const QByteArray& log, const QByteArray& text)
{
    QList<QByteArray> found;
    for (const QByteArray& line : log.split('\n')) {
        if (line.startsWith("request ") && line.contains(text)) {
            found << line;
        }
    }
    return found;
}

// The "params" of the logged JSON commands with the id, in order. The log
// shows each command's text quoted, its quotes escaped.
QList<QJsonObject> commandsOf(const QByteArray& log, const QString& id)
{
    QList<QJsonObject> found;
    for (QByteArray line : requestsOf(log, "request SendJsonText text: \"")) {
        line = line.mid(line.indexOf('"') + 1);
        line.chop(1);
        line.replace("\\\"", "\"");
        const QJsonObject command = QJsonDocument::fromJson(line).object();
        const QJsonObject body = command.value("command").toObject();
        if (body.value("id").toString() == id) {
            found << body.value("params").toObject();
        }
    }
    return found;
}

} // namespace

class RulesE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    RulesE2eTest() : SimSession("e2e_rules") {}

private:
    // Opens a time picker, turns its wheels from 00:00 to the time and
    // closes it with a click beside it. Each step waits for the picker's
    // drop-down (the field's colour below the field), as a wheel turned
    // beside it would scroll the page.
    void setTime(QPoint picker, int hour, int minutes)
    {
        const auto dropDownOpen = [picker](const QImage& image) {
            return sameColour(image.pixel(picker + QPoint(-30, 14 + 10)),
                              image.pixel(picker + QPoint(-30, -10)), 10);
        };
        QVERIFY(click(picker));
        QVERIFY2(waitForGrab("picker_open", dropDownOpen), "the time picker did not open");
        const QPoint hourWheel = picker + QPoint(-17, 14 + 45);
        const QPoint minuteWheel = picker + QPoint(17, 14 + 45);
        QVERIFY(x.wheel(window, hourWheel, hour <= 12, hour <= 12 ? hour : 24 - hour));
        QVERIFY(
            x.wheel(window, minuteWheel, minutes <= 30, minutes <= 30 ? minutes : 60 - minutes));
        QVERIFY(click(SCHEDULE_LABEL));
        QVERIFY2(
            waitForGrab("picker_closed", [&](const QImage& image) { return !dropDownOpen(image); }),
            "the time picker did not close");
    }

    // Clicks a switch and waits for its knob (white) to leave the point.
    void toggle(QPoint point, QPoint knob, const char* what)
    {
        QVERIFY(click(point));
        QVERIFY2(waitForGrab("switch",
                             [&](const QImage& image) {
                                 return !sameColour(image.pixel(knob), qRgb(255, 255, 255), 15);
                             }),
                 what);
    }

    e2e::WalkSteps walk;

private Q_SLOTS:
    void initTestCase() { start(); }

    void cleanup() { walk.taken(); }

    void cleanupTestCase() { stop(); }

    // Settings -> CONFIRM -> "Rules": the client asks for the rules, the
    // timing and the stitching parameters; the PTZ group shows the site's two
    // rules, and PTZ time switching shows the server's "on" where the screen
    // shows "off" until the server answers. (The numbers of the global section
    // are not read from the grabs.)
    void rulesTab()
    {
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(click(RULES_TAB));
        QVERIFY2(serverSaid("GetCameraTiming") && serverSaid("GetObjectStitchingParams"),
                 "the client did not ask for the timing and stitching parameters");
        QVERIFY2(waitForGrab("tab",
                             [](const QImage& image) {
                                 const auto white = [&](QPoint p) {
                                     return sameColour(image.pixel(p), qRgb(255, 255, 255), 15);
                                 };
                                 return ruleRows(image).size() >= 2 && white(TIME_SWITCH_ON) &&
                                        !white(TIME_SWITCH_OFF);
                             }),
                 "the PTZ rules or the server's time switching do not show");
    }

    // "ADD", the schedule on, 08:30 to 17:00, Monday and Friday, CONFIRM:
    // addRule carries the window, and with the global section collapsed the
    // new rule is the second row of "Record" (the groups: PTZ 2 rows, network
    // actions 1, record 2).
    void addRecordingRule()
    {
        E2E_AFTER(walk, "rulesTab");
        QVERIFY(click(ADD));
        // The form: one band of the rows' colour from below "ADD" past
        // CONFIRM.
        QVERIFY2(waitForGrab("form",
                             [](const QImage& image) {
                                 for (const Band& band : bands(image, ROW)) {
                                     if (band.top < SCHEDULE_SWITCH.y() &&
                                         band.bottom > NEW_RULE_CONFIRM.y()) {
                                         return true;
                                     }
                                 }
                                 return false;
                             }),
                 "the new-rule form did not open");
        toggle(SCHEDULE_SWITCH, SCHEDULE_SWITCH - QPoint(13, 0), "the schedule did not switch on");
        if (QTest::currentTestFailed()) {
            return;
        }
        setTime(START_PICKER, 8, 30);
        if (QTest::currentTestFailed()) {
            return;
        }
        setTime(STOP_PICKER, 17, 0);
        if (QTest::currentTestFailed()) {
            return;
        }
        toggle(MONDAY, MONDAY, "Monday did not switch on");
        if (QTest::currentTestFailed()) {
            return;
        }
        toggle(FRIDAY, FRIDAY, "Friday did not switch on");
        if (QTest::currentTestFailed()) {
            return;
        }
        serverOutput.clear();
        QVERIFY(click(NEW_RULE_CONFIRM));
        if (!serverSaid("\\\"addRule\\\"")) {
            e2e::keepForInspection(grab(), "e2e_rules_form.png");
            QFAIL("the server got no addRule");
        }
        drainServer();
        const QList<QJsonObject> adds = commandsOf(serverOutput, "addRule");
        QVERIFY2(adds.size() == 1, serverOutput.constData());
        const QJsonObject& add = adds.front();
        QCOMPARE(add.value("type").toString(), QStringLiteral("Recording"));
        QCOMPARE(add.value("name").toString(), QStringLiteral("Record_Rule_0"));
        const QJsonObject window = add.value("timeConstraint").toObject();
        QCOMPARE(window.value("enabled").toString(), QStringLiteral("true"));
        QCOMPARE(window.value("intervalStart").toString(), QStringLiteral("510"));
        QCOMPARE(window.value("intervalEnd").toString(), QStringLiteral("1020"));
        const QJsonObject days = window.value("days").toObject();
        for (const char* day :
             {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}) {
            const bool on = qstrcmp(day, "Monday") == 0 || qstrcmp(day, "Friday") == 0;
            QVERIFY2(days.value(day).toString() == (on ? "true" : "false"), day);
        }
        QVERIFY2(requestsOf(serverOutput, "\\\"getRules\\\"").size() >= 1,
                 "the client did not ask for the rules again");

        QVERIFY(click(GLOBAL_EXPAND));
        QVERIFY2(waitForGrab("added",
                             [](const QImage& image) {
                                 const std::vector<Band> rows = ruleRows(image);
                                 // The record group's header lies between
                                 // the network action and the first record
                                 // row; the new row follows "Record_Gate".
                                 return rows.size() == 5 && rows[3].top - rows[2].bottom > 30 &&
                                        rows[4].top - rows[3].bottom < 10;
                             }),
                 "the new rule is not listed under Record");
    }

    // A click on the lower PTZ row's title selects it, "Move Up" exchanges
    // the two rules' orders: two editRule, each with its schedule unchanged,
    // and the moved row comes first, still selected.
    void movePtzRuleUp()
    {
        E2E_AFTER(walk, "addRecordingRule");
        const std::vector<Band> rows = ruleRows(grab());
        QVERIFY(rows.size() == 5);
        QVERIFY(click(QPoint(PAGE_LEFT + 4 + 20 + 6 + 40, rows[1].centre())));
        QVERIFY2(waitForGrab("selected",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(ROW_PROBE_X, rows[1].centre()),
                                                   SELECTED_ROW, 3);
                             }),
                 "the lower PTZ row was not selected");
        serverOutput.clear();
        QVERIFY(click(QPoint(MOVE_UP_X, rows[0].top - 16)));
        QVERIFY2(serverSaid("\\\"editRule\\\"") && serverSaid("Follow_Gate_Night"),
                 "the server got no editRule");
        drainServer();
        const QList<QJsonObject> edits = commandsOf(serverOutput, "editRule");
        QVERIFY2(edits.size() == 2, serverOutput.constData());
        QCOMPARE(edits[0].value("name").toString(), QStringLiteral("Follow_Gate"));
        QCOMPARE(edits[0].value("order").toInt(-1), 1);
        QCOMPARE(edits[0].value("timeConstraint").toObject().value("enabled").toString(),
                 QStringLiteral("false"));
        QCOMPARE(edits[1].value("name").toString(), QStringLiteral("Follow_Gate_Night"));
        QCOMPARE(edits[1].value("order").toInt(-1), 0);
        const QJsonObject night = edits[1].value("timeConstraint").toObject();
        QCOMPARE(night.value("intervalStart").toString(), QStringLiteral("1200"));
        QCOMPARE(night.value("intervalEnd").toString(), QStringLiteral("1439"));
        QVERIFY2(waitForGrab("moved",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(ROW_PROBE_X, rows[0].centre()),
                                                   SELECTED_ROW, 3) &&
                                        sameColour(image.pixel(ROW_PROBE_X, rows[1].centre()), ROW,
                                                   3);
                             }),
                 "the moved row did not come first");
    }

    // The new rule's row expanded, a new name typed into its name field, then
    // "Delete Rule": removeRule names the rule as the server holds it, not as
    // typed, and after the refresh the row is gone.
    void renameAndDelete()
    {
        E2E_AFTER(walk, "addRecordingRule");
        const std::vector<Band> rows = ruleRows(grab());
        QVERIFY(rows.size() == 5);
        const int top = rows[4].top;
        QVERIFY(click(QPoint(PAGE_LEFT + 4 + 10, top + 4 + 10)));
        QVERIFY2(waitForGrab("expanded",
                             [&](const QImage& image) {
                                 const std::vector<Band> rows = ruleRows(image);
                                 return rows.size() == 5 && rows[4].bottom - rows[4].top > 100;
                             }),
                 "the new rule's row did not expand");
        QVERIFY(click(QPoint(PAGE_LEFT + 4 + 20 + 6 + 30, top + 4 + 14)));
        const QImage named = grab();
        x.selectAll();
        x.type("renamed");
        // The new name shown in the field: Delete then comes after the edit.
        QVERIFY(settled(named, "typing the new name"));
        serverOutput.clear();
        QVERIFY(click(QPoint(DELETE_X, top + 4 + 14)));
        if (!serverSaid("\\\"removeRule\\\"")) {
            e2e::keepForInspection(grab(), "e2e_rules_renamed.png");
            QFAIL("the server got no removeRule");
        }
        drainServer();
        const QList<QJsonObject> removals = commandsOf(serverOutput, "removeRule");
        QVERIFY2(removals.size() == 1, serverOutput.constData());
        QCOMPARE(removals[0].value("name").toString(), QStringLiteral("Record_Rule_0"));
        QCOMPARE(removals[0].value("type").toString(), QStringLiteral("Recording"));
        QVERIFY2(!removals[0].value("zone_id").toString().isEmpty(), serverOutput.constData());
        QVERIFY2(requestsOf(serverOutput, "\\\"getRules\\\"").size() >= 1,
                 "the client did not ask for the rules again");
        QVERIFY2(waitForGrab("deleted",
                             [](const QImage& image) {
                                 const std::vector<Band> rows = ruleRows(image);
                                 return rows.size() == 4 && rows[3].bottom - rows[3].top < 60;
                             }),
                 "the deleted rule's row stayed");
    }
};

} // namespace rules_e2e_test

#define main tavrix_qtest_RulesE2eTest
QTEST_GUILESS_MAIN(rules_e2e_test::RulesE2eTest)
#undef main
#include "RulesE2eTest.moc"
