// End-to-end test of where the 3-D view puts things, against the simulated
// server's default site ("demo": two lidars at x = -5 and x = +5, see
// sim_server/SimDemoSite.h) on the ports an address alone reaches (commands
// on 17177, HTTP on 8080); tavrix_ui -multi knows it as the last server and
// connects by itself.
//
// - The lidars' health buttons over the view stay on their lidars when the
//   settings panel narrows the view and when the window is resized: each
//   button stands where the default top camera shows its lidar, in the
//   window's grab.
// - A zone and a counter line drawn at an operator's pace, the pointer
//   gliding to each point and clicking soon after, while a spinning process
//   shares the client's one processor: the server gets the points clicked,
//   within a few centimetres, as its request log shows.

#include <sim_server/SimDemoSite.h>

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <sched.h>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "SimSession.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace view_places_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

const QPoint SETTINGS_BUTTON(WINDOW_WIDTH - 25, BAR_TOP + 30);
const QPoint ZONES_TAB = configurationTab(Tab::Zones);
// The zone tab's group headers (event, exclusion, inclusion, counter lines),
// 36 high, each with its add button at the right.
const QRgb GROUP_HEADER = qRgb(0x34, 0x55, 0x68);
constexpr int ROW_HEIGHT = 36;
constexpr int ADD_BUTTON_X = WINDOW_WIDTH - 6 - 13;

// The health button's green (sensor-green.svg), apart from the lidars' cloud
// colours and the tracked objects' outlines.
const Hue HEALTH_BUTTON{136, 8, 150, 120};

// The 3-D view left of the open panel, seen from the default top camera.
const TopView PANEL_VIEW{QRect(0, BAR_HEIGHT, PANEL_LEFT, WINDOW_HEIGHT - 2 * BAR_HEIGHT)};

// The ground point under a pixel of PANEL_VIEW: the inverse of its
// toScreen before the rounding.
QPointF groundOf(QPoint pixel)
{
    const QRect& area = PANEL_VIEW.area;
    return QPointF((pixel.x() - (area.left() + area.width() / 2.0)) / PANEL_VIEW.pixelsPerMetre,
                   (area.top() + area.height() / 2.0 - pixel.y()) / PANEL_VIEW.pixelsPerMetre);
}

// Clicked and received points agree within this, in metres; a pixel covers
// about 4.5 cm.
constexpr double CLICK_TOLERANCE = 0.05;

QString listed(const std::vector<QPointF>& points)
{
    QStringList texts;
    for (const QPointF& p : points) {
        texts << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 3).arg(p.y(), 0, 'f', 3);
    }
    return texts.join(QStringLiteral(", "));
}

// Whether the points match one by one within CLICK_TOLERANCE.
bool samePoints(const std::vector<QPointF>& got, const std::vector<QPointF>& clicked)
{
    if (got.size() != clicked.size()) {
        return false;
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::hypot(got[i].x() - clicked[i].x(), got[i].y() - clicked[i].y()) >
            CLICK_TOLERANCE) {
            return false;
        }
    }
    return true;
}

// The vertices of an AddZone request's line: "vertices { x: .. y: .. }",
// a field of value 0 left out.
std::vector<QPointF> zoneVertices(const QByteArray& request)
{
    std::vector<QPointF> points;
    static const QRegularExpression vertex(QStringLiteral("vertices \\{((?: [xy]: [^ }]+)*) \\}"));
    static const QRegularExpression field(QStringLiteral("([xy]): (\\S+)"));
    auto vertices = vertex.globalMatch(QString::fromUtf8(request));
    while (vertices.hasNext()) {
        const QString fields = vertices.next().captured(1);
        QPointF p;
        auto values = field.globalMatch(fields);
        while (values.hasNext()) {
            const auto value = values.next();
            (value.captured(1) == QLatin1String("x") ? p.rx() : p.ry()) =
                value.captured(2).toDouble();
        }
        points.push_back(p);
    }
    return points;
}

// The points of an addCounterLine command: the JSON text of the request's
// line (a quoted, escaped string), its command's "params"."points" as [x, y]
// pairs.
std::vector<QPointF> counterLinePoints(const QByteArray& request)
{
    const int open = request.indexOf('"');
    const int close = request.lastIndexOf('"');
    if (open < 0 || close <= open) {
        return {};
    }
    QByteArray text = request.mid(open + 1, close - open - 1);
    text.replace("\\\"", "\"").replace("\\\\", "\\");
    const QJsonArray pairs = QJsonDocument::fromJson(text)
                                 .object()
                                 .value("command")
                                 .toObject()
                                 .value("params")
                                 .toObject()
                                 .value("points")
                                 .toArray();
    std::vector<QPointF> points;
    for (const QJsonValue& pair : pairs) {
        points.emplace_back(pair.toArray().at(0).toDouble(), pair.toArray().at(1).toDouble());
    }
    return points;
}

// Whether each lidar's health button stands where the view shows the lidar's
// place from the default top camera: the button's round outline centred there
// within 3 pixels. What was found, in state.
bool buttonsOnTheLidars(const QImage& image, const TopView& view, QString* state)
{
    namespace demo = korvanta::tavrix::sim::demo_site;
    state->clear();
    bool all = true;
    for (int i = 0; i < demo::DEFAULT_LIDAR_COUNT; ++i) {
        const demo::Lidar lidar = demo::lidar(i, demo::DEFAULT_LIDAR_COUNT);
        const QPoint place = view.toScreen(lidar.x, lidar.y);
        const QRect near(place - QPoint(40, 40), QSize(81, 81));
        const QRect button =
            extentOf(image, near, [](QRgb pixel) { return hasHue(pixel, HEALTH_BUTTON); });
        const int pixels = count(image, near, HEALTH_BUTTON);
        const QPointF centre = QRectF(button).center();
        const double off = std::hypot(centre.x() - place.x(), centre.y() - place.y());
        *state += QStringLiteral("lidar at (%1, %2): %3 button pixels, %4 px off; ")
                      .arg(place.x())
                      .arg(place.y())
                      .arg(pixels)
                      .arg(pixels > 0 ? off : -1.0, 0, 'f', 1);
        all = all && pixels >= 150 && off <= 3.0;
    }
    return all;
}

// Whether each lidar's health button shows somewhere in the view: the client
// has shown the sensor list and the sensors' health.
bool healthShown(const QImage& image)
{
    namespace demo = korvanta::tavrix::sim::demo_site;
    return count(image, TopView{}.area, HEALTH_BUTTON) >= demo::DEFAULT_LIDAR_COUNT * 150;
}

// Sets the processor affinity of every thread of a process; threads it
// starts later take their starter's.
bool pinProcess(qint64 pid, const cpu_set_t& cpus)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool all = !ids.isEmpty();
    for (const QString& id : ids) {
        all = sched_setaffinity(pid_t(id.toLongLong()), sizeof(cpus), &cpus) == 0 && all;
    }
    return all;
}

} // namespace

class ViewPlacesE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    ViewPlacesE2eTest() : SimSession("e2e_places") {}

private:
    // Where the pointer is, in the window.
    QPoint pointer{WINDOW_WIDTH / 2, 30};
    std::unique_ptr<QProcess> spinner;
    cpu_set_t ownCpus{};

    bool waitForSizedGrab(const QString& step, QSize size,
                          const std::function<bool(const QImage&)>& check)
    {
        return e2e::waitForGrab([this] { return grab(); }, size, STEP_TIMEOUT_MS, 200, check,
                                QStringLiteral("e2e_places_%1.png").arg(step));
    }

    bool panelShown(const QImage& image, int windowWidth)
    {
        return !sameColour(image.pixel(windowWidth - 300 + 30, 320), qRgb(0, 0, 0), 20);
    }

    // The lidars' buttons on their lidars in a window of size, the panel open
    // or not: the view lies between the bars, left of the panel.
    void markersOnTheLidars(const QString& step, QSize size, bool panel)
    {
        const TopView view{
            QRect(0, BAR_HEIGHT, size.width() - (panel ? 300 : 0), size.height() - 2 * BAR_HEIGHT)};
        QString state;
        QVERIFY2(waitForSizedGrab(
                     step, size,
                     [&](const QImage& image) { return buttonsOnTheLidars(image, view, &state); }),
                 qPrintable(step + QStringLiteral(": ") + state));
    }

    // Waits for the whole line of the server's log that holds text.
    bool waitForRequestLine(const QByteArray& text, QByteArray* line)
    {
        return waitFor(
            STEP_TIMEOUT_MS,
            [&] {
                server->waitForReadyRead(10);
                serverOutput += server->readAllStandardOutput();
                const int at = serverOutput.indexOf(text);
                const int end = serverOutput.indexOf('\n', at);
                if (at < 0 || end < 0) {
                    return false;
                }
                const int start = serverOutput.lastIndexOf('\n', at) + 1;
                *line = serverOutput.mid(start, end - start);
                return true;
            },
            50);
    }

    // The pointer glides to the point in steps of about 25 pixels, 40 ms
    // apart, as an operator's hand moves it, and rests there briefly.
    bool glideTo(QPoint target)
    {
        const QPoint from = pointer;
        const int steps =
            std::max(1, int(std::hypot(target.x() - from.x(), target.y() - from.y()) / 25));
        for (int i = 1; i <= steps; ++i) {
            if (!x.moveTo(window, from + (target - from) * i / steps)) {
                return false;
            }
            QThread::msleep(40);
        }
        pointer = target;
        QThread::msleep(150);
        return true;
    }

    // Glides to each point and clicks it, the last with a double click that
    // ends the drawing.
    bool drawAtOperatorPace(const std::vector<QPoint>& points)
    {
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!glideTo(points[i])) {
                return false;
            }
            const bool last = i + 1 == points.size();
            if (!(last ? x.doubleClick(window, points[i]) : x.click(window, points[i]))) {
                return false;
            }
            QThread::msleep(250);
        }
        return true;
    }

    // Whether the view's grid is fine (0.25 m cells: a drawing) in empty
    // ground left of the site: its lines every 5.6 pixels light a third of
    // it, the coarse grid's 10 m cells hardly any.
    static bool fineGrid(const QImage& image)
    {
        const QPoint ground = PANEL_VIEW.toScreen(-21, -8);
        const QRect area(ground - QPoint(30, 30), QSize(61, 61));
        return count(image, area, [](QRgb pixel) { return qGray(pixel) > 25; }) > 600;
    }

    bool drawingShown(const QString& step)
    {
        return waitForGrab(step, [](const QImage& image) { return fineGrid(image); });
    }

    // The zone tab's four group headers, once no drawing is on (the panel
    // shows the drawing's help meanwhile); empty when they do not show.
    std::vector<int> zoneTabHeaders(const QString& step)
    {
        std::vector<int> headers;
        const bool seen = waitForGrab(step, [&](const QImage& image) {
            headers = rowCentres(image, GROUP_HEADER, ROW_HEIGHT);
            return headers.size() == 4 && !fineGrid(image);
        });
        if (!seen) {
            headers.clear();
        }
        return headers;
    }

    // A spinning process beside the client, both held to the test's last
    // processor: the client gets half of one.
    void spinBesideTheClient()
    {
        QVERIFY(sched_getaffinity(0, sizeof(ownCpus), &ownCpus) == 0);
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            last = CPU_ISSET(cpu, &ownCpus) ? cpu : last;
        }
        QVERIFY(last >= 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(last, &one);
        spinner = std::make_unique<ChildProcess>();
        spinner->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(spinner->waitForStarted(STEP_TIMEOUT_MS));
        QVERIFY(pinProcess(spinner->processId(), one));
        QVERIFY(pinProcess(client->processId(), one));
    }

    void stopSpinning()
    {
        if (spinner) {
            spinner->kill();
            spinner->waitForFinished(STEP_TIMEOUT_MS);
            spinner.reset();
            if (client && client->state() == QProcess::Running) {
                pinProcess(client->processId(), ownCpus);
            }
        }
    }

private Q_SLOTS:
    // The client's start ends with its site shown. start() waits for its
    // question for the zones; the sensor list and the sensors' health are
    // answered after it, and on a busy machine the site's first frames (its
    // shapes, labels and clouds drawn for the first time) hold the window up
    // for longer than a step: the steps begin once the health buttons show.
    void initTestCase()
    {
        start();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("site", &healthShown, START_TIMEOUT_MS),
                 "the lidars' health buttons did not show");
    }

    void cleanupTestCase()
    {
        stopSpinning();
        stop();
    }

    // The settings panel narrows the view; then the window is made smaller
    // twice (the smaller one wraps the control bar): after each, the health
    // buttons stand on their lidars.
    void healthButtonsFollowTheView()
    {
        const QSize full(WINDOW_WIDTH, WINDOW_HEIGHT);
        markersOnTheLidars(QStringLiteral("full"), full, false);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(click(SETTINGS_BUTTON));
        QVERIFY2(waitForGrab("panel",
                             [&](const QImage& image) { return panelShown(image, full.width()); }),
                 "the settings panel did not open");
        markersOnTheLidars(QStringLiteral("panel"), full, true);
        if (QTest::currentTestFailed()) {
            return;
        }
        for (const QSize& size : {QSize(1280, 720), QSize(1024, 768)}) {
            QVERIFY(x.resize(window, size));
            markersOnTheLidars(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), size,
                               true);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        // Back as it was, for the drawing.
        QVERIFY(x.resize(window, full));
        QVERIFY2(
            waitForSizedGrab(QStringLiteral("full_again"), full,
                             [&](const QImage& image) { return panelShown(image, full.width()); }),
            "the window did not take its size back");
        QVERIFY(click(SETTINGS_BUTTON));
        QVERIFY2(waitForGrab("panel_closed",
                             [&](const QImage& image) { return !panelShown(image, full.width()); }),
                 "the settings panel did not close");
        markersOnTheLidars(QStringLiteral("full_again"), full, false);
    }

    // A zone and a counter line drawn beside the panel, the client sharing
    // its processor with a spinning process: the server gets the clicked
    // points.
    void drawnPointsLandAtTheClicks()
    {
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(click(ZONES_TAB));
        std::vector<int> headers = zoneTabHeaders(QStringLiteral("tab"));
        QVERIFY2(headers.size() == 4, "the zone tab's four groups did not show");
        spinBesideTheClient();
        if (QTest::currentTestFailed()) {
            return;
        }

        // A zone clear of the site's, its corners off the fine grid's lines.
        std::vector<QPoint> corners;
        std::vector<QPointF> clicked;
        for (const QPointF& corner : {QPointF(-17.62, 0.38), QPointF(-12.37, 0.61),
                                      QPointF(-12.88, 4.63), QPointF(-17.11, 4.37)}) {
            corners.push_back(PANEL_VIEW.toScreen(corner.x(), corner.y()));
            clicked.push_back(groundOf(corners.back()));
        }
        serverOutput.clear();
        QVERIFY(click(QPoint(ADD_BUTTON_X, headers[0])));
        pointer = QPoint(WINDOW_WIDTH / 2, 30); // where the click left it
        QVERIFY2(drawingShown(QStringLiteral("zone_drawing")),
                 "the view did not start drawing a zone");
        QVERIFY(drawAtOperatorPace(corners));
        QByteArray request;
        if (!waitForRequestLine("request AddZone ", &request)) {
            e2e::keepForInspection(grab(), QStringLiteral("e2e_places_zone_drawn.png"));
            QFAIL(qPrintable("the server got no AddZone for the corners " + listed(clicked)));
        }
        const std::vector<QPointF> vertices = zoneVertices(request);
        QVERIFY2(samePoints(vertices, clicked),
                 qPrintable(QStringLiteral("clicked %1, the server got %2")
                                .arg(listed(clicked), listed(vertices))));

        // A counter line of two points.
        headers = zoneTabHeaders(QStringLiteral("zone_drawn"));
        QVERIFY2(headers.size() == 4, "the zone drawing did not end");
        std::vector<QPoint> ends;
        clicked.clear();
        for (const QPointF& end : {QPointF(-16.37, -4.12), QPointF(-10.13, -3.88)}) {
            ends.push_back(PANEL_VIEW.toScreen(end.x(), end.y()));
            clicked.push_back(groundOf(ends.back()));
        }
        serverOutput.clear();
        QVERIFY(click(QPoint(ADD_BUTTON_X, headers[3])));
        pointer = QPoint(WINDOW_WIDTH / 2, 30);
        QVERIFY2(drawingShown(QStringLiteral("line_drawing")),
                 "the view did not start drawing a counter line");
        QVERIFY(drawAtOperatorPace(ends));
        if (!waitForRequestLine("addCounterLine", &request)) {
            e2e::keepForInspection(grab(), QStringLiteral("e2e_places_line_drawn.png"));
            QFAIL(qPrintable("the server got no addCounterLine for " + listed(clicked)));
        }
        const std::vector<QPointF> points = counterLinePoints(request);
        QVERIFY2(samePoints(points, clicked),
                 qPrintable(QStringLiteral("clicked %1, the server got %2 in %3")
                                .arg(listed(clicked), listed(points), QString::fromUtf8(request))));
        stopSpinning();
    }
};

} // namespace view_places_e2e_test

#define main tavrix_qtest_ViewPlacesE2eTest
QTEST_GUILESS_MAIN(view_places_e2e_test::ViewPlacesE2eTest)
#undef main
#include "ViewPlacesE2eTest.moc"
