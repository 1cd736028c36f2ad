// End-to-end test of an operator at the "PTZ" tab: the simulated server plays
// its "ptz" site (the cameras ptz_gate and ptz_yard of sim_server/
// SimPtzSite.h) in the shared session, with the loopback camera
// tavrix_sim_camera serving ptz_gate's video on 127.0.0.21. The client knows
// the site's camera models from its model cache, as a client that met the
// server before does. The test enters configuration mode and the "PTZ" tab,
// finds both cameras and ptz_gate's device information, unlocks PTZ
// configuration, adds ptz_new, changes ptz_gate's X and a custom bool and
// applies, gives ptz_new a circle sector and applies, deletes ptz_new and
// starts and cancels ptz_gate's calibration, checking each step in window
// grabs and in the server's request log.

#include <QImage>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <memory>

#include "ChildProcess.h"
#include "SceneViewImage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"
#include "sim_server/SimPtzModels.h"
#include "sim_server/SimPtzSite.h"

// Its own names: the end-to-end tests are compiled together.
namespace ptz_tab_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;
namespace ptz_site = korvanta::tavrix::sim::ptz_site;

const QPoint PTZ_TAB = configurationTab(Tab::Ptz);

// The page: a column 10 in from the panel's edges. "PTZ Cameras" and the
// lock switch on top; unlocked, "ADD CAMERA" below it; then the cameras,
// collapsed 42 apart, and at the bottom "Apply Changes" with APPLY ALL.
const QPoint LOCK_SWITCH(PANEL_LEFT + 253, PAGE_TOP + 30);
const QPoint ADD_CAMERA(PANEL_LEFT + 53, PAGE_TOP + 68);
const QPoint APPLY_ALL(PANEL_LEFT + 255, BAR_TOP - 21);
constexpr int LOCKED_FIRST_ROW = PAGE_TOP + 75;
constexpr int FIRST_ROW = PAGE_TOP + 105;
constexpr int ROW_STEP = 42;
// A camera's expand button and its delete button in its title row.
constexpr int EXPAND_X = PANEL_LEFT + 24;
constexpr int DELETE_X = PANEL_LEFT + 268;
// The right end of a title row's name field, white.
constexpr int NAME_PROBE_X = PANEL_LEFT + 210;
// An expanded camera's sections below its title row: General, Device
// Information, Calibration, Camera Position, Field of View, Custom Settings.
constexpr int DEVICE_INFO = 54;
constexpr int CALIBRATION = 84;
constexpr int POSITION = 113;
constexpr int FOV_SECTION = 142;
constexpr int CUSTOM = 167;

// The add form's fields, 45 apart, and its buttons.
constexpr int FIELD_X = PANEL_LEFT + 178;
const QPoint NAME_FIELD(FIELD_X, PAGE_TOP + 138);
const QPoint USER_FIELD(FIELD_X, PAGE_TOP + 183);
const QPoint PASSWORD_FIELD(FIELD_X, PAGE_TOP + 228);
const QPoint IP_FIELD(FIELD_X, PAGE_TOP + 273);
const QPoint MODEL_BOX(FIELD_X, PAGE_TOP + 385);
const QPoint NEXT(PANEL_LEFT + 104, PAGE_TOP + 511);

// The spin boxes of a circle sector: Start, Stop and Maximum Distance.
constexpr int SECTOR_BOX_X = PANEL_LEFT + 190;
// The wizard's CANCEL.
const QPoint WIZARD_CANCEL(PANEL_LEFT + 76, BAR_TOP - 142);

const QRgb WHITE = qRgb(255, 255, 255);
const QRgb ACTIVE_BUTTON = qRgb(0x4e, 0xd0, 0xc0);
const QRgb FOCUS_FRAME = qRgb(0x00, 0x66, 0xff);

// A text field with the keyboard is framed in the style's focus blue, 2
// pixels wide along its top edge, 20 above its middle.
bool hasKeyboardFrame(const QImage& image, QPoint field)
{
    for (int y = field.y() - 23; y <= field.y() - 17; ++y) {
        if (sameColour(image.pixel(field.x(), y), FOCUS_FRAME, 8)) {
            return true;
        }
    }
    return false;
}

bool rowShown(const QImage& image, int y)
{
    return sameColour(image.pixel(NAME_PROBE_X, y), WHITE, 3);
}

// The width of the light text in a band of the panel, 0 when none.
int textWidth(const QImage& image, int left, int right, int y)
{
    int first = -1;
    int last = -1;
    for (int x = left; x < right; ++x) {
        for (int dy = -6; dy <= 6; ++dy) {
            if (e2e::view::whitish(image.pixel(x, y + dy))) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class PtzTabE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    PtzTabE2eTest() : SimSession("e2e_ptz_tab") { freedBlocks = e2e::FreedBlocks::Kept; }

private:
    std::unique_ptr<QProcess> camera;
    quint16 rtspPort = 0;

    // Clicks into an add-form field and types once the field has the
    // keyboard: should the client take the click for something else, the
    // keys would go on into the field before.
    void typeInto(QPoint field, const char* text)
    {
        QVERIFY2(e2e::clickUntil(
                     STEP_TIMEOUT_MS, [&] { x.click(window, field); },
                     [&] { return hasKeyboardFrame(grab(), field); }, 2000),
                 "the field did not take the keyboard");
        x.type(QString::fromLatin1(text));
    }

    void replaceText(QPoint field, const char* text)
    {
        QVERIFY(x.click(window, field));
        x.selectAll();
        x.type(QString::fromLatin1(text));
    }

    // The request log's last line of the JSON command id that also holds
    // `with`, or nothing.
    QByteArray jsonCommand(const QByteArray& id, const QByteArray& with = QByteArray()) const
    {
        const QList<QByteArray> lines = serverOutput.split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (line->contains("\\\"id\\\":\\\"" + id + "\\\"") && line->contains(with)) {
                return *line;
            }
        }
        return {};
    }

    bool commandSent(const QByteArray& id, const QByteArray& with = QByteArray())
    {
        return waitFor(STEP_TIMEOUT_MS, [&] {
            serverSaid(id, 200);
            return !jsonCommand(id, with).isEmpty();
        });
    }

    // The camera list shown with `rows` rows, all collapsed: a collapsed
    // camera shows its delete button.
    bool relisted(const QString& step, int rows)
    {
        return waitForGrab(step, [rows](const QImage& image) {
            for (int i = 0; i <= rows; ++i) {
                const int y = FIRST_ROW + i * ROW_STEP;
                if (rowShown(image, y) != (i < rows) ||
                    (i < rows && count(image, QRect(DELETE_X - 8, y - 8, 16, 16), &whitish) < 5)) {
                    return false;
                }
            }
            return true;
        });
    }

    e2e::WalkSteps walk;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qgetenv("TAVRIX_SIM_CAMERA_PROGRAM").isEmpty(),
                 "TAVRIX_SIM_CAMERA_PROGRAM names the loopback camera");
        rtspPort = e2e::freePort(QHostAddress(QStringLiteral("127.0.0.21")));
        QVERIFY(rtspPort != 0);
        camera = std::make_unique<ChildProcess>();
        camera->start(QString::fromLocal8Bit(qgetenv("TAVRIX_SIM_CAMERA_PROGRAM")),
                      {"--address", "127.0.0.21", "--port", QString::number(rtspPort), "--user",
                       ptz_site::USER, "--password", ptz_site::GATE_PASSWORD});
        QVERIFY(camera->waitForStarted(STEP_TIMEOUT_MS));
        // The client asks for the camera models when live starts, which the
        // site did before the client came.
        QVERIFY(downloads.isValid());
        QFile cache(downloads.filePath("local_camera_model_data.json"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        QVERIFY(cache.write(QByteArray::fromStdString(ptz_site::cameraModelsReply(rtspPort))) > 0);
        cache.close();
        start({"--scenario", "ptz", "--rtsp-port", QString::number(rtspPort)});
    }

    void cleanup() { walk.taken(); }

    void cleanupTestCase()
    {
        stop();
        if (camera && camera->state() != QProcess::NotRunning) {
            camera->kill();
            camera->waitForFinished(STEP_TIMEOUT_MS);
        }
    }

    // Settings -> CONFIRM -> "PTZ": both cameras listed, locked.
    void listed()
    {
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(click(PTZ_TAB));
        QVERIFY2(waitForGrab("listed",
                             [](const QImage& image) {
                                 return rowShown(image, LOCKED_FIRST_ROW) &&
                                        rowShown(image, LOCKED_FIRST_ROW + ROW_STEP) &&
                                        !rowShown(image, LOCKED_FIRST_ROW + 2 * ROW_STEP);
                             }),
                 "the two cameras are not listed");
    }

    // Unlocking asks the server to pause its camera control; ADD CAMERA and
    // the cameras' buttons show.
    void unlock()
    {
        E2E_AFTER(walk, "listed");
        serverOutput.clear();
        QVERIFY(click(LOCK_SWITCH));
        QVERIFY2(commandSent("setPTZControlEnabled", "enabled\\\":false"),
                 "unlocking did not pause the server's camera control");
        QVERIFY2(relisted("unlocked", 2), "the cameras did not move under ADD CAMERA");
    }

    // ptz_gate expanded, "Device Information": what the camera reported.
    void deviceInformation()
    {
        E2E_AFTER(walk, "unlock");
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW)));
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW + DEVICE_INFO)));
        // Five rows 22 apart under the section's title: the manufacturer
        // "SimCam", the model, the firmware, the serial number "SC-ptz_gate"
        // and the hardware id "hw-127.0.0.21"; absent ones would read "None".
        int widths[5] = {};
        QVERIFY2(waitForGrab("device_information",
                             [&](const QImage& image) {
                                 for (int i = 0; i < 5; ++i) {
                                     widths[i] =
                                         textWidth(image, PANEL_LEFT + 158, WINDOW_WIDTH - 4,
                                                   FIRST_ROW + DEVICE_INFO + 25 + 22 * i);
                                 }
                                 return widths[0] > 40 && widths[1] > 40 && widths[2] > 15 &&
                                        widths[3] > 60 && widths[4] > 70;
                             }),
                 qPrintable(QStringLiteral("device information widths %1 %2 %3 %4 %5")
                                .arg(widths[0])
                                .arg(widths[1])
                                .arg(widths[2])
                                .arg(widths[3])
                                .arg(widths[4])));
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW + DEVICE_INFO)));
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW)));
        QVERIFY2(relisted("collapsed", 2), "ptz_gate did not collapse");
    }

    // ptz_new at 127.0.0.23 with the site's child model: the add command
    // carries the model's inherited type and a loopback video URL with the
    // credentials, and the list from the server shows the new camera.
    void addCamera()
    {
        E2E_AFTER(walk, "unlock");
        QVERIFY(press(ADD_CAMERA));
        QVERIFY2(waitForGrab("add_form",
                             [](const QImage& image) {
                                 return sameColour(image.pixel(NAME_FIELD), WHITE, 3);
                             }),
                 "the add form did not open");
        typeInto(NAME_FIELD, "ptz_new");
        if (QTest::currentTestFailed()) {
            return;
        }
        typeInto(IP_FIELD, "127.0.0.23");
        if (QTest::currentTestFailed()) {
            return;
        }
        // UNKNOWN, then the models in key order: the child is the third.
        QVERIFY(press(MODEL_BOX));
        x.key(XK_Down);
        x.key(XK_Down);
        x.key(XK_Return);
        typeInto(USER_FIELD, ptz_site::USER);
        if (QTest::currentTestFailed()) {
            return;
        }
        typeInto(PASSWORD_FIELD, "new-pass");
        if (QTest::currentTestFailed()) {
            return;
        }
        // The video URL shows its password masked.
        QVERIFY(waitForGrab("add_filled", [](const QImage&) { return true; }));
        serverOutput.clear();
        QVERIFY(click(NEXT));
        const QByteArray url =
            "rtsp://operator:new-pass@127.0.0.23:" + QByteArray::number(rtspPort) +
            ptz_site::STREAM_PATH;
        QVERIFY2(commandSent("addCamera", url),
                 qPrintable("no addCamera with " + url + ": " + serverOutput));
        const QByteArray add = jsonCommand("addCamera");
        QVERIFY2(add.contains("\\\"type\\\":\\\"ONVIF\\\"") &&
                     add.contains("\\\"camera_model\\\":\\\"SIMCAM PTZ-20X\\\""),
                 add.constData());
        QVERIFY2(relisted("added", 3), "ptz_new is not listed");
    }

    // ptz_gate's X typed and its first custom row, "auto_flip", set True;
    // APPLY ALL sends every camera, ptz_gate with the new position and the
    // custom text, and the list is asked for again.
    void editAndApply()
    {
        E2E_AFTER(walk, "addCamera");
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW)));
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW + POSITION)));
        replaceText(QPoint(PANEL_LEFT + 145, FIRST_ROW + POSITION + 58), "2.5");
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW + POSITION)));
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW + CUSTOM)));
        QVERIFY(press(QPoint(PANEL_LEFT + 68, FIRST_ROW + CUSTOM + 60)));
        QVERIFY2(waitForGrab("edited",
                             [](const QImage& image) {
                                 return sameColour(
                                     image.pixel(PANEL_LEFT + 45, FIRST_ROW + CUSTOM + 52),
                                     ACTIVE_BUTTON, 6);
                             }),
                 "auto_flip does not show True");
        serverOutput.clear();
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(commandSent("editCamera", "ptz_gate"), "APPLY ALL sent no ptz_gate");
        QVERIFY2(commandSent("editCamera", "ptz_new") && commandSent("editCamera", "ptz_yard"),
                 "APPLY ALL did not send every camera");
        const QByteArray gate = jsonCommand("editCamera", "ptz_gate");
        QVERIFY2(gate.contains("[2.5,-13,4]"), gate.constData());
        const int flip = gate.indexOf("auto_flip");
        QVERIFY2(flip > 0 && gate.mid(flip, 20).contains("true"), gate.constData());
        QVERIFY2(commandSent("getCameras"), "the list was not asked for after APPLY ALL");
        QVERIFY2(relisted("applied", 3), "the list did not come back collapsed");
    }

    // ptz_new, which has no field of view, gets a circle sector of -30 to
    // 30 degrees and 10 m, drawn at once around its place (the origin);
    // APPLY ALL sends it in radians and the sector stays in the 3-D view
    // after the list from the server.
    void sector()
    {
        E2E_AFTER(walk, "addCamera");
        const int row = FIRST_ROW + 2 * ROW_STEP;
        const QRect aroundOrigin(VIEW.toScreen(-10, 10), VIEW.toScreen(10, -4.5));
        int before = 0;
        QVERIFY(waitForGrab("before_sector", [&](const QImage& image) {
            before = count(image, aroundOrigin, FIELD_OF_VIEW);
            return true;
        }));
        QVERIFY(press(QPoint(EXPAND_X, row)));
        QVERIFY(press(QPoint(EXPAND_X, row + FOV_SECTION)));
        QVERIFY(press(QPoint(PANEL_LEFT + 90, row + FOV_SECTION + 32)));
        replaceText(QPoint(SECTOR_BOX_X, row + FOV_SECTION + 92), "-30");
        if (QTest::currentTestFailed()) {
            return;
        }
        replaceText(QPoint(SECTOR_BOX_X, row + FOV_SECTION + 150), "30");
        if (QTest::currentTestFailed()) {
            return;
        }
        replaceText(QPoint(SECTOR_BOX_X, row + FOV_SECTION + 208), "10");
        if (QTest::currentTestFailed()) {
            return;
        }
        int drawn = 0;
        QVERIFY2(waitForGrab("sector_drawn",
                             [&](const QImage& image) {
                                 drawn = count(image, aroundOrigin, FIELD_OF_VIEW);
                                 return drawn > before + 150;
                             }),
                 qPrintable(
                     QStringLiteral("%1 field-of-view pixels, %2 before").arg(drawn).arg(before)));
        serverOutput.clear();
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(commandSent("editCamera", "ptz_new"), "APPLY ALL sent no ptz_new");
        const QByteArray sent = jsonCommand("editCamera", "ptz_new");
        QVERIFY2(sent.contains("\\\"Sector\\\":[-0.523599,0.523599,10]"), sent.constData());
        QVERIFY2(commandSent("getCameras"), "the list was not asked for after APPLY ALL");
        QVERIFY2(relisted("sector_applied", 3), "the list did not come back");
        QVERIFY2(waitForGrab("sector_listed",
                             [&](const QImage& image) {
                                 return count(image, aroundOrigin, FIELD_OF_VIEW) > before + 150;
                             }),
                 "the sector did not stay in the 3-D view");
    }

    // ptz_new's delete button: it leaves the server and the list.
    void deleteCamera()
    {
        E2E_AFTER(walk, "addCamera");
        serverOutput.clear();
        QVERIFY(click(QPoint(DELETE_X, FIRST_ROW + 2 * ROW_STEP)));
        QVERIFY2(commandSent("removeCamera", "127.0.0.23"), "no removeCamera for ptz_new");
        QVERIFY2(relisted("deleted", 2), "ptz_new is still listed");
    }

    // START on ptz_gate: the wizard takes the list's place and the camera
    // window opens in calibration mode, its picture covered by the input
    // guard; CANCEL closes both and brings the list back.
    void calibrate()
    {
        E2E_AFTER(walk, "unlock");
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW)));
        QVERIFY(press(QPoint(EXPAND_X, FIRST_ROW + CALIBRATION)));
        QVERIFY(click(QPoint(PANEL_LEFT + 178, FIRST_ROW + CALIBRATION + 29)));
        Window cameraWindow = 0;
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             cameraWindow = x.windowTitled(client->processId(),
                                                           QStringLiteral("ptz_gate (127.0.0.21)"));
                             return cameraWindow != 0;
                         }),
                 "the camera window did not open");
        QVERIFY2(waitForGrab(
                     "wizard",
                     [](const QImage& image) {
                         return !rowShown(image, FIRST_ROW) &&
                                sameColour(image.pixel(WIZARD_CANCEL.x() - 40, WIZARD_CANCEL.y()),
                                           image.pixel(WIZARD_CANCEL.x() + 40, WIZARD_CANCEL.y()),
                                           6) &&
                                whitish(image.pixel(WIZARD_CANCEL.x() - 40, WIZARD_CANCEL.y()));
                     }),
                 "the wizard did not take the list's place");
        // The guard's two lines of white text across the picture's middle.
        QImage picture;
        QVERIFY2(e2e::waitForGrab([&] { return x.grab(cameraWindow); }, x.grab(cameraWindow).size(),
                                  STEP_TIMEOUT_MS, 200,
                                  [](const QImage& image) {
                                      return count(image,
                                                   QRect(image.width() / 4, image.height() / 2 - 40,
                                                         image.width() / 2, 60),
                                                   &whitish) > 200;
                                  },
                                  QStringLiteral("e2e_ptz_tab_camera_window.png"), &picture),
                 "the camera window shows no input guard");
        QVERIFY(click(WIZARD_CANCEL));
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             return x.windowTitled(client->processId(),
                                                   QStringLiteral("ptz_gate (127.0.0.21)")) == 0;
                         }),
                 "the camera window stayed open");
        QVERIFY2(waitForGrab("cancelled",
                             [](const QImage& image) { return rowShown(image, FIRST_ROW); }),
                 "the list did not come back");
    }
};

} // namespace ptz_tab_e2e_test

#define main tavrix_qtest_PtzTabE2eTest
QTEST_GUILESS_MAIN(ptz_tab_e2e_test::PtzTabE2eTest)
#undef main
#include "PtzTabE2eTest.moc"
