// End-to-end test of an operator at the "Server" tab: the simulated server
// plays its default site ("demo", whose six TCP publishers carry values other
// than the screen's defaults, see sim_server/SimDemoState.h) on the ports an
// address alone reaches (commands on 17177, HTTP on 8080); tavrix_ui -multi
// knows it as the last server and connects by itself. The test enters
// configuration mode, where "Server" is the selected tab, sends a new
// recording folder while live runs, expands "TCP Publishing" and one
// publisher, stops live so that it unlocks, changes the port and sends it
// with APPLY ALL, then sets up one sensor by hand in "Server Configuration",
// checking the steps in window grabs and in the server's request log.

#include <QImage>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "SceneViewImage.h"
#include "ServerPage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace server_tab_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

// The top bar's start/stop button of the live source.
const QPoint STOP_LIVE(217, 30);

const char* const PUBLISHERS[] = {"TAVRIX1_OBJECT_LIST", "MORLIN_OBJECT_LIST",
                                  "TAVRIX1_STATE",       "SENSOR_HEALTH_STATE",
                                  "TAVRIX1_ZONE_LIST",   "MORLIN_COUNTER_LINE_OBJECT_LIST"};

} // namespace

class ServerTabE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    ServerTabE2eTest() : SimSession("e2e_server_tab") {}

private:
    std::vector<int> headers;
    e2e::WalkSteps walk;

private Q_SLOTS:
    void initTestCase() { start(); }

    void cleanup() { walk.taken(); }

    void cleanupTestCase() { stop(); }

    // Settings -> CONFIRM: the "Server" tab shows its five section headers,
    // "Server Configuration", "Sensor Credentials", "Security", "Record
    // Settings" and "TCP Publishing".
    void serverTab()
    {
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(
            waitForHeaders(*this, "tab", 5, headers),
            qPrintable(QStringLiteral("%1 section headers instead of five").arg(headers.size())));
    }

    // While live runs, "Record Settings" takes a new folder, and APPLY ALL
    // sends it with the compression flag; collapsed again, the headers are
    // back in place.
    void recordFolder()
    {
        E2E_AFTER(walk, "serverTab");
        QVERIFY(!headers.empty());
        const std::vector<int> closed = headers;
        QVERIFY(click(QPoint(PANEL_LEFT + 14, headers[3])));
        const QPoint folderField(PANEL_LEFT + 150, headers[3] + HEADER_HEIGHT / 2 + 6 + 20);
        QVERIFY2(waitForGrab("record",
                             [&](const QImage& image) {
                                 // Right of the folder's text.
                                 return sameColour(image.pixel(PANEL_LEFT + 292, folderField.y()),
                                                   qRgb(255, 255, 255), 3);
                             }),
                 "Record Settings did not open for editing");
        QVERIFY(x.retype(window, folderField, QStringLiteral("sitea")));
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(serverSaid("request SetRecordingParams record_path: \"sitea\""),
                 "APPLY ALL sent no recording folder");
        QVERIFY(click(QPoint(PANEL_LEFT + 14, headers[3])));
        QVERIFY2(waitForGrab("record_closed",
                             [&](const QImage& image) { return headerCentres(image) == closed; }),
                 "Record Settings did not collapse");
    }

    // "TCP Publishing" expanded shows its six publishers; the first one
    // expanded, its port changed and APPLY ALL pressed, the server's write
    // carries all six publishers in the screen's order, the new port among
    // them, and the site's own values for the others.
    void changeOnePort()
    {
        E2E_AFTER(walk, "serverTab");
        QVERIFY(!headers.empty());
        // A failure shows the client's last requests: a publisher read
        // answered after the typing replaces the edit.
        const auto lastRequests = [&] {
            QStringList asked;
            for (const QByteArray& line : serverOutput.split('\n')) {
                if (line.contains("request ")) {
                    asked << QString::fromLatin1(line.left(160));
                }
            }
            return asked.mid(std::max(0, int(asked.size()) - 30)).join(QLatin1Char('\n'));
        };
        QVERIFY2(serverSaid("request GetSettings section: PUBLISHER"),
                 "the client never asked for the publishers");
        QVERIFY(click(QPoint(PANEL_LEFT + 14, headers[4])));
        QVERIFY2(waitForHeaders(*this, "publishing", 11, headers),
                 qPrintable(QStringLiteral("%1 section headers instead of five and six "
                                           "publishers")
                                .arg(headers.size())));
        QVERIFY(click(QPoint(PANEL_LEFT + 14, headers[5])));
        QVERIFY2(waitForGrab("publisher",
                             [&](const QImage& image) {
                                 const std::vector<int> now = headerCentres(image);
                                 // The publishers below it may now run out of the
                                 // page's sight.
                                 return now.size() >= 7 && now[6] > headers[6] + 100;
                             }),
                 "the first publisher did not expand");
        // The port field: the second row under the publisher's header, below
        // the 40 high format box. Locked while the server runs: STOP in the
        // top bar unlocks it.
        const QPoint portField(PANEL_LEFT + 230, headers[5] + 18 + 6 + 40 + 5 + 20);
        QVERIFY(click(STOP_LIVE));
        QVERIFY2(waitForGrab("unlocked",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(portField.x() + 60, portField.y()),
                                                   qRgb(255, 255, 255), 3);
                             }),
                 "stopping live did not unlock the publishers");
        QVERIFY(x.retype(window, portField, QStringLiteral("18000")));
        QVERIFY(waitForGrab("typed", [](const QImage&) { return true; }));
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(serverSaid("request SetSettings section: PUBLISHER"),
                 qPrintable("APPLY ALL sent no publisher settings; the client's last requests:\n" +
                            lastRequests()));
        QVERIFY2(serverSaid("frequency"), "the publisher write did not end");
        const QByteArray write = lastRequest("SetSettings");
        int at = 0;
        for (const char* name : PUBLISHERS) {
            const int found = write.indexOf(QByteArray("name: \"") + name + '"', at);
            QVERIFY2(found >= at,
                     qPrintable(QStringLiteral("%1 missing or out of order in %2")
                                    .arg(QLatin1String(name), QString::fromLatin1(write))));
            at = found;
        }
        QVERIFY2(write.contains("name: \"TAVRIX1_OBJECT_LIST\" format: XML port: 18000"),
                 write.constData());
        QVERIFY2(write.contains("name: \"MORLIN_OBJECT_LIST\" format: NDJSON port: 17261"),
                 write.constData());
    }

    // Live stopped, "Server Configuration" is unlocked: "Single" with a
    // sensor name, an address, "Morlin C" and the template "single_lidar",
    // then "OK": the status goes from "Adding" to "Success", the server's
    // set-up request carries the values and the publishers are asked again.
    void singleSensorSetUp()
    {
        // Live stopped by the port change.
        E2E_AFTER(walk, "changeOnePort");
        QVERIFY(!headers.empty());
        QVERIFY(click(QPoint(PANEL_LEFT + 14, headers[0])));
        QVERIFY2(waitForGrab("configuration",
                             [&](const QImage& image) {
                                 const std::vector<int> now = headerCentres(image);
                                 return now.size() >= 2 && now[1] > headers[1] + 150;
                             }),
                 "Server Configuration did not expand");
        // The form's rows, 40 high: "Sensor Setup", then in "Single" the
        // grid of name, type, address, "OR", DNS name and target, 5 apart,
        // then the template and "OK".
        const int top = headers[0] + HEADER_HEIGHT / 2;
        const int setupRow = top + 6 + 20;
        const int nameRow = setupRow + 46;
        const int ipRow = nameRow + 2 * 45;
        const int templateRow = ipRow + 45 + 33 + 45 + 36;
        const int okRow = templateRow + 46;
        QVERIFY(click(QPoint(PANEL_LEFT + 157, setupRow)));
        QVERIFY2(waitForGrab("single",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(PANEL_LEFT + 150, nameRow),
                                                   qRgb(255, 255, 255), 3);
                             }),
                 "Single did not show its fields");
        QVERIFY(x.click(window, QPoint(PANEL_LEFT + 150, nameRow)));
        x.type(QStringLiteral("front"));
        // Tab to the sensor type: "Morlin C" is two entries down.
        x.key(XK_Tab);
        x.key(XK_Down);
        x.key(XK_Down);
        QVERIFY(x.click(window, QPoint(PANEL_LEFT + 150, ipRow)));
        x.type(QStringLiteral("10.0.0.9"));
        // The template list open before the keys choose from it.
        QVERIFY(press(QPoint(PANEL_LEFT + 220, templateRow)));
        x.key(XK_Down);
        x.key(XK_Return);
        const int asked = serverOutput.count("request GetSettings section: PUBLISHER");
        QVERIFY(click(QPoint(PANEL_LEFT + 60, okRow)));
        QVERIFY2(serverSaid("request AddSettings"), "OK sent no sensor set-up");
        QVERIFY2(serverSaid("sensor_model"), "the set-up request did not end");
        // The set-up stream's first message carries the location.
        const QByteArray setUp = lastRequest("AddSettings single_sensor_loc");
        for (const char* part :
             {"settings_template_name: \"single_lidar\"", "sensor_name: \"front\"",
              "sensor_host: \"10.0.0.9\"", "sensor_model: \"Morlin C\""}) {
            QVERIFY2(setUp.contains(part), setUp.constData());
        }
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             serverSaid("request GetSettings", 100);
                             return serverOutput.count("request GetSettings section: PUBLISHER") >
                                    asked;
                         }),
                 "the publishers were not asked again after the set-up");
        // The status panel in place of the form, with the success icon.
        QVERIFY2(
            waitForGrab("result",
                        [&](const QImage& image) {
                            for (int y = top + 6; y < top + 70; ++y) {
                                for (int x = PANEL_LEFT + 12; x < PANEL_LEFT + 80; ++x) {
                                    if (sameColour(image.pixel(x, y), qRgb(0x4e, 0xd0, 0xc0), 40)) {
                                        return true;
                                    }
                                }
                            }
                            return false;
                        }),
            "the status panel shows no success");
    }
};

} // namespace server_tab_e2e_test

#define main tavrix_qtest_ServerTabE2eTest
QTEST_GUILESS_MAIN(server_tab_e2e_test::ServerTabE2eTest)
#undef main
#include "ServerTabE2eTest.moc"
