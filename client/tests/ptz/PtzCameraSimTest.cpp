// The PTZ camera control and the camera store against the simulated server's
// "ptz" site over loopback: moves reach the simulated camera, the camera's
// reports come back through the store's update entry, and the models and the
// camera list give the camera's video address. The camera states the command
// client receives are handed to the store as the scene root hands them.
#include "ClientHarness.h"

#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"
#include "ptz/PtzCameraControl.h"
#include "sim_server/SimPtzSite.h"
#include "sim_server/SimScenario.h"

#include <grpc_client/CommandInterfaceClientPtz.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using camera_data_model::DeviceInfo;
using camera_data_model::DeviceInfoUpdateEntry;
using korvanta::json::CommandInterfaceClientPtz;
using korvanta::tavrix::JsonReplyFunc;
using korvanta::tavrix::TavrixClient;
using tavrix_ui::PtzCameraControl;
namespace sim = korvanta::tavrix::sim;
namespace site = korvanta::tavrix::sim::ptz_site;

namespace {

const QString GATE = QStringLiteral("127.0.0.21");
constexpr std::uint16_t RTSP_PORT = 18554;

} // namespace

class PtzCameraSimTest : public QObject
{
    Q_OBJECT

    QTemporaryDir userFolder;
    std::unique_ptr<ClientHarness> harness;
    std::mutex repliesLock;
    QStringList replies; // every reply text the commands got, in order

    double simPan(const QString& ip)
    {
        for (const sim::SimPtzCamera& camera : harness->sim.snapshot().ptzCameras) {
            if (QString::fromStdString(camera.ip) == ip) {
                return camera.pan;
            }
        }
        return qQNaN();
    }
    // Sends a command as another client would, and hands its reply to `done`
    // on the test thread.
    void sendDirectly(const std::stringstream& command,
                      std::function<void(const QString&)> done = {})
    {
        harness->client->sendJsonMessage(command, [this, done](const QString& reply, bool) {
            QMetaObject::invokeMethod(this, [done, reply] {
                if (done) {
                    done(reply);
                }
            });
        });
    }
    QStringList takeReplies()
    {
        std::lock_guard<std::mutex> lock(repliesLock);
        return std::exchange(replies, {});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(userFolder.isValid());
        qputenv("DOWNLOADS", userFolder.path().toLocal8Bit());
        harness = std::make_unique<ClientHarness>(false);
        harness->sim.update([](sim::SimState& state) {
            sim::fillScenarioState(state, sim::SimScenario::Ptz, RTSP_PORT);
        });
        harness->sim.start();
        QVERIFY(harness->connectToSim());
        // As the scene root: camera states with model data go to the store.
        connect(
            harness->client, &TavrixClient::sensorStateReceivedSingle, this,
            [](const QVariantMap& state) {
                const QString data = state.value("onvif_model_data").toString();
                if (!data.isEmpty()) {
                    DeviceInfo::instance()->updatePtzState(state.value("ip").toString(), data);
                }
            },
            Qt::QueuedConnection);
        PtzCameraControl::setCommandSender(
            [this](const std::stringstream& text, JsonReplyFunc reply) {
                harness->client->sendJsonMessage(text, [this, reply](const QString& r, bool error) {
                    {
                        std::lock_guard<std::mutex> lock(repliesLock);
                        replies << r;
                    }
                    reply(r, error);
                });
            });
    }

    void cleanupTestCase()
    {
        PtzCameraControl::setCommandSender({});
        harness.reset();
    }

    void movesAndReports()
    {
        DeviceInfoUpdateEntry entry;
        entry.setIp(GATE);
        PtzCameraControl control;
        QSignalSpy ptzChanged(&control, &PtzCameraControl::ptzChanged);
        QSignalSpy panChanged(&control, &PtzCameraControl::panChanged);
        control.setIp(GATE); // the first sync: the camera reports where it is
        QTRY_COMPARE_WITH_TIMEOUT(ptzChanged.count(), 1, ClientHarness::WAIT_MS);

        // The control stores the requested pan at once; the camera's exact
        // report of it still tells the window.
        control.stopRequestTimer();
        control.panIncrement(5);
        QCOMPARE(control.pan(), 5.0);
        QTRY_COMPARE_WITH_TIMEOUT(ptzChanged.count(), 2, ClientHarness::WAIT_MS);
        QCOMPARE(simPan(GATE), 5.0);
        QCOMPARE(control.pan(), 5.0);
        QCOMPARE(panChanged.count(), 0);
        // The answered relative move schedules the long sync.
        QTRY_VERIFY_WITH_TIMEOUT(control.syncTimer().isActive(), ClientHarness::WAIT_MS);
        QCOMPARE(control.syncTimer().interval(), PtzCameraControl::SYNC_DELAY_LONG_MS);

        // Another client turns the camera; the report reaches this control.
        sendDirectly(CommandInterfaceClientPtz().to_json_absoluteMoveCamera(GATE.toStdString(),
                                                                            {40, -10, 0.5}));
        QTRY_COMPARE_WITH_TIMEOUT(panChanged.count(), 1, ClientHarness::WAIT_MS);
        QCOMPARE(panChanged.at(0).at(0).toDouble(), 40.0);
        QCOMPARE(control.tilt(), -10.0);
        QCOMPARE(control.zoom(), 0.5);
        QCOMPARE(ptzChanged.count(), 3);

        // Home (the site's cameras start there) brings it back.
        control.stopRequestTimer();
        control.gotoCameraHomePos();
        QTRY_COMPARE_WITH_TIMEOUT(panChanged.count(), 2, ClientHarness::WAIT_MS);
        QCOMPARE(control.pan(), 0.0);
        QCOMPARE(control.tilt(), 0.0);
        QCOMPARE(simPan(GATE), 0.0);
    }

    void unknownAddressStillSyncs()
    {
        PtzCameraControl control;
        control.setIp("127.0.0.99");
        control.stopRequestTimer();
        takeReplies();
        control.gotoCameraHomePos();
        QTRY_VERIFY_WITH_TIMEOUT(control.syncTimer().isActive(), ClientHarness::WAIT_MS);
        QCOMPARE(control.syncTimer().interval(), PtzCameraControl::SYNC_DELAY_MS);
        const QStringList texts = takeReplies();
        QVERIFY(!texts.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(texts.last().toUtf8()).object().value("reply").toString(),
                 QString("FAIL"));
    }

    void modelsAndVideoAddress()
    {
        DeviceInfo* info = DeviceInfo::instance();
        // As the server context: the answer is applied on the GUI thread.
        sendDirectly(CommandInterfaceClientPtz().to_json_getCameraModels(),
                     [info](const QString& reply) { info->acceptCameraModels(reply); });
        QTRY_VERIFY_WITH_TIMEOUT(info->modelNames().contains(QString("[Beta] ") + site::BETA_MODEL),
                                 ClientHarness::WAIT_MS);
        QVERIFY(info->modelNames().contains(site::CHILD_MODEL));
        QVERIFY(info->cameraDataByModel(site::CHILD_MODEL, true).contains("activation_url"));

        // As the scene root: the camera list goes to the store by address.
        bool listed = false;
        sendDirectly(CommandInterfaceClientPtz().to_json_getCameras(), [info, &listed](
                                                                           const QString& reply) {
            QVariantMap cameras;
            const QJsonArray list =
                QJsonDocument::fromJson(reply.toUtf8()).object().value("result").toArray();
            for (const QJsonValue& entry : list) {
                const QJsonObject camera = entry.toObject().value("PTZCamera").toObject();
                cameras.insert(camera.value("ip").toString(), camera.toVariantMap());
            }
            info->setCamerasData(cameras);
            listed = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(listed, ClientHarness::WAIT_MS);
        const QString url =
            info->getVideoStreamUrlAuth(GATE, site::CHILD_MODEL, site::USER, site::GATE_PASSWORD);
        QCOMPARE(url, QString("rtsp://operator:g%40te%3Apa%2Fss@127.0.0.21:%1/ptz").arg(RTSP_PORT));

        // The control works out the same address from the camera's own model.
        PtzCameraControl control;
        control.setIp(GATE);
        control.setUsername(site::USER);
        control.setPassword(site::GATE_PASSWORD);
        QCOMPARE(control.videoUrl(), url);
    }
};

#define main tavrix_qtest_PtzCameraSimTest
QTEST_GUILESS_MAIN(PtzCameraSimTest)
#undef main
#include "PtzCameraSimTest.moc"
