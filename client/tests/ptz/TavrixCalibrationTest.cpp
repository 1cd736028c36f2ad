// The calibration model: its points, samples and flags, a fit of exact
// synthetic samples, and the fitted pose sent to the simulated server's
// "ptz" site over loopback, where it lands in the camera list.
#include "ClientHarness.h"

#include "ptz/TavrixCalibration.h"
#include "sim_server/SimScenario.h"

#include <core/Pose.h>
#include <grpc_client/CommandInterfaceClientPtz.h>
#include <logging_manager/LoggingManager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using korvanta::Pose;
using korvanta::json::CommandInterfaceClientPtz;
using tavrix_ui::CalibrationPoint;
using tavrix_ui::TavrixCalibration;
namespace sim = korvanta::tavrix::sim;

namespace {

const QString GATE_IP = QStringLiteral("127.0.0.21");
constexpr double PI = 3.14159265358979323846;
// The second field of an operator message line, "level|title|text"; the tests match it together
// with level 2.
const char* const ERROR_TITLE = "Camera Calibration Error";

// A camera several metres up, turned and tilted down, as extrinsic yaw,
// pitch and roll in radians.
const Eigen::Vector3f MAST_POSITION(4.0F, -2.0F, 6.0F);
// About 34.4, 17.2 and 2.9 degrees. The three differ and none is zero, so a swapped axis or order
// shows up when the sent orientation is compared.
const Eigen::Vector3f MAST_YPR(0.6F, 0.3F, 0.05F);

// The pan and tilt, in degrees, at which the mast camera sees a lidar point:
// pan 0 looks along the camera's x axis and turns towards negative y, tilt
// turns towards positive z.
QPointF panTilt(const Eigen::Vector3d& point)
{
    Pose pose;
    pose.setOrientationFromExtrinsicYPR(MAST_YPR);
    // The conjugate of a unit quaternion is its inverse, so this takes the vector from camera to
    // point out of the lidar frame into the camera's own axes.
    const Eigen::Vector3d q =
        pose.orientation().cast<double>().conjugate() * (point - MAST_POSITION.cast<double>());
    // atan2 grows towards positive y and pan towards negative y, hence the minus: q = (1, -1, 0)
    // gives pan 45. Tilt is measured against the horizontal distance: q = (3, 4, 5) has hypot 5
    // and gives tilt 45.
    return QPointF(-std::atan2(q.y(), q.x()) * 180.0 / PI,
                   std::atan2(q.z(), std::hypot(q.x(), q.y())) * 180.0 / PI);
}

// Feeds one sample as the wizard does: a clicked spot, the camera turned
// onto it, for A and then B. B lies `walk` metres from A across the line
// of sight, as the operator walks it.
void takeSample(TavrixCalibration& calibration, const Eigen::Vector3d& a, double walk)
{
    const Eigen::Vector3d sight = a - MAST_POSITION.cast<double>();
    // The cross product with the z axis is horizontal and at right angles to the sight, so B keeps
    // A's height. For A = (10, 3, 0) the sight is (6, 5, -6), the cross product (5, -6, 0), and a
    // walk of 3 puts B near (11.92, 0.70, 0). A vertical sight would leave no direction to walk
    // in.
    const Eigen::Vector3d b = a + walk * sight.cross(Eigen::Vector3d::UnitZ()).normalized();
    calibration.updateCalibrationPointA(a.x(), a.y(), a.z());
    const QPointF ptA = panTilt(a);
    // The angles are computed from the known mast pose and carry no noise beyond rounding, so the
    // fit can be held to tight limits.
    calibration.updatePTZPointA(ptA.x(), ptA.y(), 1.0);
    calibration.confirmLastCalibrationPoint();
    calibration.firstPointSelectionDone();
    calibration.updateCalibrationPointB(b.x(), b.y(), b.z());
    const QPointF ptB = panTilt(b);
    calibration.updatePTZPointB(ptB.x(), ptB.y(), 1.0);
    calibration.confirmLastCalibrationPoint();
    // Stores the current A and B as one sample, so it has to come after both points have their
    // position and their pan and tilt.
    calibration.updateSample();
}

// Three pairs at different distances, with A at heights 0, 0.5 and 1.2. The six points do not
// share a line, which is the case failingCalibrationKeepsState expects to be refused.
void takeMastSamples(TavrixCalibration& calibration)
{
    takeSample(calibration, {10.0, 3.0, 0.0}, 3.0);
    takeSample(calibration, {8.0, -6.0, 0.5}, 4.0);
    takeSample(calibration, {14.0, 1.0, 1.2}, 2.5);
}

// The calibrations the server received, oldest first: each one's params.
QList<QJsonObject> calibrationsSent(const sim::SimServer& server)
{
    QList<QJsonObject> sent;
    for (const sim::SimJsonCommand& command : server.jsonCommands()) {
        if (command.id == "addCameraCalibration") {
            const QJsonObject json =
                QJsonDocument::fromJson(QByteArray::fromStdString(command.text)).object();
            // A command without "command" or "params" still adds an empty object, so the list's
            // size is the number of commands received. Callers look at the last entry or at the
            // change in size, because earlier tests send calibrations to the same server.
            sent << json.value("command").toObject().value("params").toObject();
        }
    }
    return sent;
}

} // namespace

// All tests share one simulated server and one connected client, while each test builds its own
// model. Qt Test runs the slots in the order they are declared, and the last one destroys the
// client, so a test that needs the connection must stand before it.
class TavrixCalibrationTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientHarness> harness;
    int uiSeen = 0;
    QStringList calibrationLog; // "level|text" of the model's records

    // The operator messages posted since the last call.
    QStringList newUiLines()
    {
        const QStringList lines = harness->uiMessageLines();
        // The harness keeps the whole list, and uiSeen marks how much of it was handed out: with 5
        // lines and uiSeen 3, the last 2 are returned and uiSeen becomes 5.
        const QStringList fresh = lines.mid(uiSeen);
        uiSeen = lines.size();
        return fresh;
    }
    bool logged(const QString& level, const QString& text)
    {
        // Fetched records are gathered in calibrationLog, so a record picked up while polling for
        // one text can still be found by a later call that asks for another.
        for (const auto& record : ClientHarness::sink().takeFrom("TavrixClient.Calibration")) {
            calibrationLog << QString::fromStdString(record.level + "|" + record.text);
        }
        for (const QString& line : calibrationLog) {
            // The level must match in full up to the bar, while the text may stand anywhere in the
            // line.
            if (line.startsWith(level + "|") && line.contains(text)) {
                return true;
            }
        }
        return false;
    }
    // Waits for the one reply of a completed calibration to be handled.
    bool replyHandled()
    {
        // The reply comes in asynchronously, and the model's debug record is the sign that it was
        // handled. This works only with the logger at debug level, as initTestCase() sets it.
        const bool handled = ClientHarness::waitUntil(
            [this] { return logged("debug", "JSON reply::calibrationCompleted:"); });
        if (!handled) {
            // On a timeout the gathered records are printed, to show how far the model got.
            qWarning() << calibrationLog;
        }
        return handled;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Each model takes its logger's level when it is built.
        LoggingManager::getInstance().addLogger("TavrixClient.Calibration", LogLevel::debug);
        harness = std::make_unique<ClientHarness>(false);
        // The cameras are filled in before the server starts, so the client's first requests
        // already find them.
        harness->sim.update([](sim::SimState& state) {
            sim::fillScenarioState(state, sim::SimScenario::Ptz, 18554);
        });
        harness->sim.start();
        QVERIFY(harness->connectToSim());
    }

    void cleanupTestCase() { harness.reset(); }

    void init()
    {
        // Called for its side effect: messages left by an earlier test are marked as seen.
        // Clearing the faults below keeps the one set by the "error flag" row from failing the
        // next row as well.
        newUiLines();
        calibrationLog.clear();
        harness->sim.clearFaults();
    }

    void currentPointRounding_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("read");
        QTest::newRow("positive") << true << 1.2349 << 1.234;
        // Reading rounds down to three decimals, not towards zero: -1234.1 thousandths become
        // -1235, where cutting off the digits would give -1.234.
        QTest::newRow("negative rounds down") << true << -1.2341 << -1.235;
        QTest::newRow("no current point") << false << 1.2349 << 0.0;
    }

    void currentPointRounding()
    {
        QFETCH(bool, selected);
        QFETCH(double, stored);
        QFETCH(double, read);
        TavrixCalibration calibration;
        QSignalSpy updated(&calibration, &TavrixCalibration::pointUpdated);
        if (selected) {
            // Updating B makes it the current point, which the setters below then write to.
            calibration.updateCalibrationPointB(0.0, 0.0, 0.0);
        }
        // Drops what the selection itself may have emitted, so that the count below covers the
        // three setters alone.
        updated.clear();
        calibration.setCurrentPointX(stored);
        calibration.setCurrentPointY(stored);
        calibration.setCurrentPointZ(stored);
        QCOMPARE(calibration.currentPointEnabled(), selected);
        QCOMPARE(calibration.currentPointX(), read);
        QCOMPARE(calibration.currentPointY(), read);
        QCOMPARE(calibration.currentPointZ(), read);
        QCOMPARE(updated.count(), selected ? 3 : 0);
        // The write went to B only, or nowhere.
        QCOMPARE(calibration.pointA().x, 0.0);
        // The point keeps the full value, 1.2349; only the currentPoint getters round it.
        QCOMPARE(calibration.pointB().x, selected ? stored : 0.0);
    }

    void pointSelection()
    {
        TavrixCalibration calibration;
        QSignalSpy allow(&calibration, &TavrixCalibration::allowCameraInput);
        QSignalSpy selectedA(&calibration, &TavrixCalibration::positionSelectedA);
        QSignalSpy selectedB(&calibration, &TavrixCalibration::positionSelectedB);
        QVERIFY(!calibration.cameraViewSuggestionEnabled());

        calibration.updateCalibrationPointA(1.0, 2.0);
        QCOMPARE(calibration.pointA().z, TavrixCalibration::DEFAULT_POINT_Z);
        QCOMPARE(selectedA.count(), 1);
        // takeFirst() removes the signal it reads, so the check after the confirmation sees the
        // next one; another "true" emitted in between would make that check fail.
        QCOMPARE(allow.takeFirst().at(0).toBool(), true);
        QVERIFY(calibration.cameraViewSuggestionEnabled());
        // A trackable point hides the suggestion but leaves camera input allowed; passing false
        // brings the suggestion back.
        calibration.trackablePointSelectionDone(true);
        QVERIFY(calibration.cameraInputAllowed());
        QVERIFY(!calibration.cameraViewSuggestionEnabled());
        calibration.trackablePointSelectionDone(false);
        QVERIFY(calibration.cameraViewSuggestionEnabled());
        calibration.confirmLastCalibrationPoint();
        QVERIFY(!calibration.cameraViewSuggestionEnabled());
        QCOMPARE(allow.takeFirst().at(0).toBool(), false);

        calibration.updateCalibrationPointB(3.0, 4.0);
        QCOMPARE(calibration.pointB().z, TavrixCalibration::DEFAULT_POINT_Z);
        QCOMPARE(calibration.pointB().x, 3.0);
        QCOMPARE(selectedB.count(), 1);
        QCOMPARE(calibration.currentPointY(), 4.0);
        // The camera's reports go to each point's pan and tilt only.
        calibration.updatePTZPointB(12.5, -3.25, 2.0);
        QCOMPARE(calibration.pointB().pan, 12.5);
        QCOMPARE(calibration.pointB().tilt, -3.25);
        QCOMPARE(calibration.pointB().y, 4.0);
        QCOMPARE(calibration.pointA().pan, 0.0);
    }

    void samplesAndStartStop()
    {
        TavrixCalibration calibration;
        QSignalSpy created(&calibration, &TavrixCalibration::sampleCreated);
        QSignalSpy changed(&calibration, &TavrixCalibration::startStopCalibrationChanged);
        for (int k = 0; k < 3; ++k) {
            // A's x is the loop index, which lets the checks below tell the samples apart.
            calibration.updateCalibrationPointA(k, 0.0, 0.0);
            calibration.updateSample();
        }
        QCOMPARE(created.count(), 3);
        QVERIFY(!calibration.currentPointEnabled());
        QVERIFY(!calibration.cameraInputAllowed());

        // With three samples the valid indices are 0 to 2, so -1 and 3 lie just outside and must
        // change nothing.
        calibration.removeCalibrationSample(-1);
        calibration.removeCalibrationSample(3);
        QCOMPARE(calibration.samples().size(), 3);
        calibration.removeCalibrationSample(2);
        QCOMPARE(calibration.samples().size(), 2);
        QCOMPARE(calibration.samples().at(1).pointA.x, 1.0);

        // Selecting a point allows camera input again, so the check after the start shows that
        // starting turns it off. Starting keeps the samples, stopping drops them.
        calibration.updateCalibrationPointA(1.0, 1.0);
        calibration.startStopCalibration(true);
        QCOMPARE(calibration.samples().size(), 2);
        QVERIFY(!calibration.cameraInputAllowed());
        calibration.startStopCalibration(false);
        QVERIFY(calibration.samples().isEmpty());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
    }

    void failingCalibrationKeepsState_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::addColumn<bool>("collinear");
        QTest::newRow("one pair") << 1 << false;
        QTest::newRow("collinear points") << 3 << true;
    }

    void failingCalibrationKeepsState()
    {
        QFETCH(int, pairs);
        QFETCH(bool, collinear);
        TavrixCalibration calibration;
        // A good fit comes first, to have a pose that the failing one could overwrite. Stopping
        // then clears the samples but must leave that pose alone.
        takeMastSamples(calibration);
        QVERIFY(calibration.tryCalibrate());
        const Pose fitted = calibration.resultPose();
        calibration.startStopCalibration(false);

        for (int k = 0; k < pairs; ++k) {
            // The collinear row puts A at x = 1, 3, 5 and B at x = 2, 4, 6, all on the x axis.
            calibration.updateCalibrationPointA(2.0 * k + 1.0, collinear ? 0.0 : 1.0, 0.0);
            calibration.updateCalibrationPointB(2.0 * k + 2.0, 0.0, 0.0);
            calibration.updateSample();
        }
        QVERIFY(!calibration.tryCalibrate());
        QCOMPARE(calibration.samples().size(), pairs);
        QVERIFY(calibration.resultPose().position().isApprox(fitted.position()));
        QVERIFY(calibration.resultPose().orientation().isApprox(fitted.orientation()));
        const QStringList lines = newUiLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith(QString("2|") + ERROR_TITLE + "|"),
                 qPrintable(lines.at(0)));
        // Longer than the bare prefix means that the message has some text after the title.
        QVERIFY(lines.at(0).size() > QString("2|%1|").arg(ERROR_TITLE).size());
    }

    // The fitted pose reaches the server in the lidar frame, in the order
    // the command states, and the server's camera list carries it.
    void completedCalibrationReachesServer()
    {
        TavrixCalibration calibration;
        calibration.setIpString(GATE_IP);
        takeMastSamples(calibration);
        QVERIFY(calibration.tryCalibrate());
        calibration.calibrationCompleted();
        QVERIFY(calibration.samples().isEmpty());
        QVERIFY(replyHandled());
        QCOMPARE(newUiLines(), QStringList());

        const QJsonObject params = calibrationsSent(harness->sim).last();
        QCOMPARE(params.value("ip").toString(), GATE_IP);
        const QJsonArray position = params.value("position").toArray();
        const QJsonArray orientation = params.value("orientation").toArray();
        QCOMPARE(position.size(), 3);
        QCOMPARE(orientation.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(std::abs(position.at(i).toDouble() - MAST_POSITION[i]) < 0.01,
                     qPrintable(QString::number(position.at(i).toDouble())));
            // The difference is turned into degrees, so the limit is 0.1 degrees per angle; the
            // position above may be off by 1 cm per axis.
            QVERIFY2(std::abs(orientation.at(i).toDouble() - MAST_YPR[i]) * 180.0 / PI < 0.1,
                     qPrintable(QString::number(orientation.at(i).toDouble())));
        }

        // The next camera list holds the pose.
        QString cameras;
        harness->client->sendJsonMessage(CommandInterfaceClientPtz().to_json_getCameras(),
                                         [this, &cameras](const QString& reply, bool) {
                                             // The write to cameras is passed to the test object's
                                             // thread, the one that polls it below, so the two
                                             // never touch the string at once.
                                             QMetaObject::invokeMethod(
                                                 this, [&cameras, reply] { cameras = reply; });
                                         });
        QVERIFY(ClientHarness::waitUntil([&cameras] { return !cameras.isEmpty(); }));
        QVERIFY2(cameras.contains("\"pose\""), qPrintable(cameras));
        // Compares only the first four characters, 3.99 for 3.99987, so later digits may be
        // printed differently.
        QVERIFY2(cameras.contains(QString::number(position.at(0).toDouble()).left(4)),
                 qPrintable(cameras));
    }

    void refusedCalibrationIsReported_data()
    {
        QTest::addColumn<bool>("failedCall");
        QTest::addColumn<QString>("text");
        // Here the call itself fails with a gRPC status; in the next row the call succeeds and its
        // answer carries the refusal. Both texts must reach the operator.
        QTest::newRow("error flag") << true << QString("calibration store offline");
        QTest::newRow("FAIL") << false << QString("no camera at 127.0.0.99");
    }

    void refusedCalibrationIsReported()
    {
        QFETCH(bool, failedCall);
        QFETCH(QString, text);
        TavrixCalibration calibration;
        calibration.setIpString(failedCall ? GATE_IP : QStringLiteral("127.0.0.99"));
        if (failedCall) {
            sim::SimFault fault;
            fault.code = grpc::StatusCode::UNAVAILABLE;
            fault.message = text.toStdString();
            harness->sim.setJsonFault("addCameraCalibration", fault);
        }
        takeMastSamples(calibration);
        calibration.calibrationCompleted();
        // The samples go as soon as the calibration is completed, whatever the server answers.
        QVERIFY(calibration.samples().isEmpty());
        QVERIFY(replyHandled());
        // The failed call may bring the client's own message too.
        const QStringList lines =
            newUiLines().filter(QRegularExpression(QString("^2\\|") + ERROR_TITLE + "\\|"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains(text), qPrintable(lines.at(0)));
    }

    // Before the first connect, and after the client is gone, the command
    // is dropped with a warning; the samples go all the same.
    void nullClientDropsTheCommand()
    {
        // Nothing connects the shared client again, so this test has to stay the last one.
        harness->destroyClient();
        QVERIFY(!korvanta::tavrix::TavrixClient::getInstance());
        TavrixCalibration calibration;
        calibration.setIpString(GATE_IP);
        takeMastSamples(calibration);
        const int sentBefore = calibrationsSent(harness->sim).size();
        calibration.calibrationCompleted();
        QVERIFY(calibration.samples().isEmpty());
        QVERIFY(logged("warn", "not sent: no server connection"));
        // Leaves time for a command sent by mistake to arrive, since its absence cannot be waited
        // for.
        ClientHarness::settle(100);
        QCOMPARE(calibrationsSent(harness->sim).size(), sentBefore);
    }
};

// Renames the main() that the next macro defines, so this file adds no main of its own to the
// program it is linked into.
#define main tavrix_qtest_TavrixCalibrationTest
QTEST_GUILESS_MAIN(TavrixCalibrationTest)
#undef main
#include "TavrixCalibrationTest.moc"
