// The scene root's sensors: origin markers per host, the sensor list offered
// to QML, the lidars' credential list, the sensors' health states, and the
// same against the simulated server through the server context.
#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"
#include "scene/TavrixRootEntity.h"
#include "security/HttpClient.h"
#include "security/SensorCredentialsControl.h"
#include "server_context/TavrixPointcloudContext.h"
#include "settings/TavrixVisualizerSettings.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"
#include "sensor_state_list.pb.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <QtTest>

#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <cmath>
#include <memory>

using SensorRecord = korvanta::tavrix::grpc_client::state::SectionInfo<0>;
using Sensors = korvanta::tavrix::SensorInfoVector;
using Positions = QMap<QString, QVector3D>;
using Names = QMap<QString, QString>;
Q_DECLARE_METATYPE(Positions)

namespace {

constexpr int WAIT_MS = 15000;

SensorRecord sensor(const char* name, const char* host, float x, float y,
                    const char* type = "Lidar")
{
    SensorRecord s;
    s.name = name;
    s.host = host;
    s.position = {x, y, 0};
    s.sensorType = type;
    return s;
}

// A sensor at (1, 2, 0) turned 90 degrees about z, its transform starting at
// the frame `frame`.
SensorRecord turned(const char* frame)
{
    SensorRecord s = sensor("t", "10.0.0.40", 1, 2);
    s.transform.fromName = frame;
    const float half = float(M_PI / 4);
    s.transform.quaternion = {std::cos(half), 0, 0, std::sin(half)};
    return s;
}

// The root's layers and camera, as the view declares them.
void giveSceneObjects(TavrixRootEntity& root) { scene_test::addSceneObjects(&root); }

Positions markerPositions(const TavrixRootEntity& root)
{
    Positions positions;
    for (const auto& entry : root.sensorOrigins) {
        positions.insert(QString::fromStdString(entry.first), entry.second.position());
    }
    return positions;
}

QVector<bool> shownMarkers(const TavrixRootEntity& root)
{
    QVector<bool> shown;
    for (const auto& entry : root.sensorOrigins) {
        shown << entry.second.isVisible();
    }
    return shown;
}

korvanta::tavrix::protobuf::SensorState lidarState(const char* ip, int errorCode)
{
    korvanta::tavrix::protobuf::SensorState state;
    state.set_sensor_ip(ip);
    state.set_sensor_name("lidar");
    state.set_connection(korvanta::tavrix::protobuf::SensorState::CONNECTED);
    state.mutable_sensor_health()->set_error_code(errorCode);
    return state;
}

// A live server site: lidars with their states, and one inclusion zone.
void fillSite(korvanta::tavrix::sim::SimState& state, const char* zoneUuid,
              std::initializer_list<const char*> lidarHosts)
{
    namespace pb = korvanta::tavrix::protobuf;
    state.serverState.set_mode(pb::LIVE);
    state.serverState.set_is_capturing(true);
    float x = 0;
    for (const char* host : lidarHosts) {
        auto* s = state.sensorLocation.add_sensor();
        s->set_name(host);
        s->set_host(host);
        s->mutable_position()->set_x(x += 3);
        s->set_sensor_type("Lidar");
        state.sensorStates.push_back(lidarState(host, 0));
    }
    pb::QZone3D zone;
    zone.set_uuid(zoneUuid);
    zone.mutable_zone()->set_name("Yard");
    zone.mutable_zone()->set_type(pb::POLYGON);
    zone.set_z_max(2);
    zone.set_zone_class(pb::INCLUSION);
    zone.set_enabled(true);
    for (const auto& corner : {std::pair<float, float>{0, 0}, {4, 0}, {4, 3}}) {
        auto* vertex = zone.mutable_polygon_3d()->mutable_vertices()->add_vertices();
        vertex->set_x(corner.first);
        vertex->set_y(corner.second);
    }
    state.zones[pb::INCLUSION] = {zone};
}

QStringList zoneUuids(const TavrixRootEntity& root)
{
    QStringList uuids;
    for (const auto& entry : root.shapes()) {
        uuids << QString::fromStdString(boost::uuids::to_string(entry.first));
    }
    return uuids;
}

// A window (never shown) holding the server context, with a scene root that
// the context finds there when it completes, as the QML engine builds them.
struct ConnectedScene
{
    QQuickWindow window;
    TavrixRootEntity* root = nullptr;
    TavrixPointcloudContext* context = nullptr;

    ConnectedScene()
    {
        auto* holder = new QQuickItem();
        static_cast<QObject*>(holder)->setParent(&window);
        holder->setParentItem(window.contentItem());
        root = new TavrixRootEntity();
        static_cast<QObject*>(root)->setParent(&window);
        giveSceneObjects(*root);
        context = new TavrixPointcloudContext();
        static_cast<QObject*>(context)->setParent(holder);
        context->setParentItem(holder);
        static_cast<QQmlParserStatus*>(context)->classBegin();
        static_cast<QQmlParserStatus*>(context)->componentComplete();
        root->setServerContext(context);
    }
    ~ConnectedScene() { delete context; }
};

// Waits until the root holds `count` sensors and its sensor list has not
// changed for 300 ms (the connection and the server's "running" state each
// reload the list).
bool settledOn(TavrixRootEntity& root, int count)
{
    QSignalSpy changes(&root, &TavrixRootEntity::sensorIdDataChanged);
    return QTest::qWaitFor(
        [&] {
            changes.clear();
            return !changes.wait(300) && int(root.sensors().size()) == count;
        },
        WAIT_MS);
}

} // namespace

class SensorOriginsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    // Two deliveries in a row: the markers after the second, by host, and
    // the hosts whose marker of the first delivery was kept (moved, not
    // rebuilt).
    void markers_data()
    {
        QTest::addColumn<Sensors>("first");
        QTest::addColumn<Sensors>("second");
        QTest::addColumn<Positions>("expected");
        QTest::addColumn<QStringList>("kept");

        const Sensors abc{sensor("A", "10.0.0.1", 1, 0), sensor("B", "10.0.0.2", 2, 0),
                          sensor("C", "10.0.0.3", 3, 0)};
        QTest::newRow("A, B, C then A, C moved")
            << abc << Sensors{sensor("A", "10.0.0.1", 5, 0), sensor("C", "10.0.0.3", 6, 0)}
            << Positions{{"10.0.0.1", {5, 0, 0}}, {"10.0.0.3", {6, 0, 0}}}
            << QStringList{"10.0.0.1", "10.0.0.3"};
        QTest::newRow("A, B, C then none") << abc << Sensors{} << Positions{} << QStringList{};
        QTest::newRow("a shared host: one marker, posed by the later entry")
            << Sensors{}
            << Sensors{sensor("A", "10.0.0.9", 1, 0), sensor("A2", "10.0.0.9", 2, 0, "PTZCamera")}
            << Positions{{"10.0.0.9", {2, 0, 0}}} << QStringList{};
        // Two sensors on one host make the counts of markers and sensors
        // agree while B's marker is stale: it goes all the same.
        QTest::newRow("a shared host replacing another sensor")
            << Sensors{sensor("A", "10.0.0.1", 1, 0), sensor("B", "10.0.0.2", 2, 0)}
            << Sensors{sensor("A", "10.0.0.1", 1, 0), sensor("A2", "10.0.0.1", 3, 0)}
            << Positions{{"10.0.0.1", {3, 0, 0}}} << QStringList{"10.0.0.1"};
    }

    void markers()
    {
        QFETCH(Sensors, first);
        QFETCH(Sensors, second);
        QFETCH(Positions, expected);
        QFETCH(QStringList, kept);

        TavrixRootEntity root;
        giveSceneObjects(root);
        QSignalSpy listChanged(&root, &TavrixRootEntity::sensorIdDataChanged);
        root.acceptSensorOrigins(first, QString());
        QMap<QString, Qt3DCore::QEntity*> before;
        for (const auto& entry : root.sensorOrigins) {
            QVERIFY(entry.second.hasEntity());
            before.insert(QString::fromStdString(entry.first), entry.second.entity());
        }
        root.acceptSensorOrigins(second, QStringLiteral("ignored"));

        QCOMPARE(markerPositions(root), expected);
        QCOMPARE(shownMarkers(root), QVector<bool>(expected.size(), true));
        QCOMPARE(listChanged.count(), 2);
        QCOMPARE(int(root.sensorIdData().size()), int(second.size()));
        for (const QString& host : kept) {
            QCOMPARE(root.sensorOrigins.at(host.toStdString()).entity(), before.value(host));
        }
    }

    // The list for QML, and the lidars handed to the credentials control.
    void sensorIdData_data()
    {
        QTest::addColumn<Sensors>("sensors");
        QTest::addColumn<QVariantList>("expected");
        QTest::addColumn<Names>("lidars");

        const auto map = [](const char* ip, const char* name, const char* type, QPointF pos) {
            return QVariantMap{{"ip", ip},
                               {"name", name},
                               {"sensor_type", type},
                               {"worldPos", pos},
                               {"authFailed", false}};
        };
        QTest::newRow("\"world\" pose inverted")
            << Sensors{turned("world")}
            << QVariantList{map("10.0.0.40", "t", "Lidar", QPointF(-2, 1))}
            << QMap<QString, QString>{{"10.0.0.40", "t"}};
        QTest::newRow("other frame as given")
            << Sensors{turned("worlds")}
            << QVariantList{map("10.0.0.40", "t", "Lidar", QPointF(1, 2))}
            << QMap<QString, QString>{{"10.0.0.40", "t"}};

        QVariantMap withCredentials = map("10.0.0.7", "cam", "PTZCamera", QPointF(7, 0));
        withCredentials.insert("user_name", "op");
        withCredentials.insert("password", "pw");
        QTest::newRow("PTZ credentials, not a lidar")
            << Sensors{sensor("L", "10.0.0.1", 1, 0), sensor("cam", "10.0.0.7", 7, 0, "PTZCamera")}
            << QVariantList{map("10.0.0.1", "L", "Lidar", QPointF(1, 0)), withCredentials}
            << QMap<QString, QString>{{"10.0.0.1", "L"}};
        QVariantMap userOnly = map("10.0.0.8", "cam2", "PTZCamera", QPointF(8, 0));
        userOnly.insert("user_name", "viewer");
        QTest::newRow("PTZ camera without password, unknown camera")
            << Sensors{sensor("cam2", "10.0.0.8", 8, 0, "PTZCamera"),
                       sensor("cam3", "10.0.0.99", 9, 0, "PTZCamera")}
            << QVariantList{userOnly, map("10.0.0.99", "cam3", "PTZCamera", QPointF(9, 0))}
            << QMap<QString, QString>{};
        // Only "PTZCamera" exactly is left out of the credential list.
        QTest::newRow("a type spelled otherwise is a lidar")
            << Sensors{sensor("c", "10.0.0.5", 0, 0, "ptzcamera")}
            << QVariantList{map("10.0.0.5", "c", "ptzcamera", QPointF(0, 0))}
            << QMap<QString, QString>{{"10.0.0.5", "c"}};
    }

    void sensorIdData()
    {
        QFETCH(Sensors, sensors);
        QFETCH(QVariantList, expected);
        QFETCH(Names, lidars);

        // Keyed so that key order and the "ip" members differ; the camera at
        // 10.0.0.8 has no password member.
        QVariantMap cameras{
            {"a-first", QVariantMap{{"ip", "10.0.0.7"}, {"user_name", "op"}, {"password", "pw"}}},
            {"b-second", QVariantMap{{"ip", "10.0.0.7"}, {"user_name", "x"}, {"password", "y"}}},
            {"c", QVariantMap{{"ip", "10.0.0.8"}, {"user_name", "viewer"}}}};
        camera_data_model::DeviceInfo::instance()->setCamerasData(cameras);
        auto* control = korvanta::qml::SensorCredentialsControl::instance();
        QSignalSpy credentials(control,
                               &korvanta::qml::SensorCredentialsControl::sensorNameListChanged);

        TavrixRootEntity root;
        giveSceneObjects(root);
        root.acceptSensorOrigins(sensors, QString());
        const QVariantList data = root.sensorIdData();
        QCOMPARE(data.size(), expected.size());
        for (int i = 0; i < data.size(); ++i) {
            QVariantMap got = data.at(i).toMap();
            QVariantMap want = expected.at(i).toMap();
            const QPointF pos = got.take("worldPos").toPointF();
            const QPointF wantPos = want.take("worldPos").toPointF();
            QVERIFY2(std::abs(pos.x() - wantPos.x()) < 1e-5 &&
                         std::abs(pos.y() - wantPos.y()) < 1e-5,
                     qPrintable(QString("%1, %2").arg(pos.x()).arg(pos.y())));
            QCOMPARE(got, want);
        }
        QCOMPARE(credentials.count(), 1);
        QCOMPARE(control->sensorNames(), lidars);

        // A reload forgets everything and empties the credential list.
        QSignalSpy listChanged(&root, &TavrixRootEntity::sensorIdDataChanged);
        root.reloadCameras();
        QVERIFY(root.sensorIdData().isEmpty());
        QVERIFY(root.sensorOrigins.empty());
        QCOMPARE(listChanged.count(), 1);
        QVERIFY(control->sensorNames().isEmpty());
    }

    // The camera list may come after the sensor list: the buttons are told
    // when it brings a camera's credentials or changes them, and only then.
    void credentialsAfterTheSensorList()
    {
        QVariantMap none;
        camera_data_model::DeviceInfo::instance()->setCamerasData(none);
        // The process-wide store without cameras again, also when a check fails.
        const auto noCameras = qScopeGuard(
            [&none] { camera_data_model::DeviceInfo::instance()->setCamerasData(none); });
        TavrixRootEntity root;
        giveSceneObjects(root);
        root.acceptSensorOrigins(
            Sensors{sensor("L", "10.0.0.1", 1, 0), sensor("cam", "10.0.0.7", 7, 0, "PTZCamera")},
            QString());
        QVERIFY(!root.sensorIdData().at(1).toMap().contains("user_name"));
        QSignalSpy listChanged(&root, &TavrixRootEntity::sensorIdDataChanged);
        const auto listing = [](const char* user, const char* password) {
            return QVariantList{QVariantMap{
                {"PTZCamera",
                 QVariantMap{{"ip", "10.0.0.7"}, {"user_name", user}, {"password", password}}}}};
        };
        struct Step
        {
            QVariantList cameras;
            int told;
            const char* user;
        };
        const Step steps[] = {{listing("op", "pw"), 1, "op"},
                              {listing("op", "pw"), 1, "op"},
                              {listing("op", "new"), 2, "op"},
                              {listing("admin", "new"), 3, "admin"},
                              {QVariantList{}, 4, nullptr}};
        for (const Step& step : steps) {
            root.acceptCamerasData(step.cameras);
            QCOMPARE(listChanged.count(), step.told);
            const QVariantMap camera = root.sensorIdData().at(1).toMap();
            QCOMPARE(camera.value("user_name"), step.user ? QVariant(step.user) : QVariant());
        }
    }

    // Completing the pushed states: a lidar's error bits, a camera's ONVIF
    // state, anything else.
    void sensorStates_data()
    {
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QVariant>("errorCode");
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<bool>("camera");

        const auto lidar = [](unsigned code) {
            return QVariantMap{{"ip", "10.0.0.1"}, {"error_code", code}};
        };
        QTest::newRow("0x30: one temperature entry")
            << lidar(0x30) << QVariant(0x30u) << QVariant(QStringList{"High Sensor Temperature"})
            << false;
        QTest::newRow("0x41: in table order")
            << lidar(0x41) << QVariant(0x41u)
            << QVariant(QStringList{"Version Mismatch", "Field Of View Is Blocked"}) << false;
        QTest::newRow("0") << lidar(0) << QVariant(0u) << QVariant(QStringList{"None"}) << false;
        QTest::newRow("0x80: no named bit")
            << lidar(0x80) << QVariant(0x80u) << QVariant(QStringList{"None"}) << false;
        QTest::newRow("every named bit")
            << lidar(0x7f) << QVariant(0x7fu)
            << QVariant(QStringList{"Version Mismatch", "Watchdog Violation",
                                    "Motor Initialization Error", "Insufficient Motor Velocity",
                                    "High Sensor Temperature", "Field Of View Is Blocked"})
            << false;
        QTest::newRow("ONVIF camera")
            << QVariantMap{{"ip", "10.0.0.7"}, {"onvif_state", 0}, {"onvif_msg", "OK"}}
            << QVariant(0) << QVariant("OK") << true;
        QTest::newRow("ONVIF camera failing")
            << QVariantMap{{"ip", "10.0.0.7"}, {"onvif_state", 3}, {"onvif_msg", "no reply"}}
            << QVariant(3) << QVariant("no reply") << true;
        QTest::newRow("neither") << QVariantMap{{"ip", "10.0.0.2"}, {"connected", false}}
                                 << QVariant(0) << QVariant("None") << false;
    }

    void sensorStates()
    {
        QFETCH(QVariantMap, state);
        QFETCH(QVariant, errorCode);
        QFETCH(QVariant, description);
        QFETCH(bool, camera);

        TavrixRootEntity root;
        QSignalSpy single(&root, &TavrixRootEntity::sensorStateDataChangedSingle);
        QSignalSpy onvif(&root, &TavrixRootEntity::onVifCameraStateChanged);
        QSignalSpy all(&root, &TavrixRootEntity::sensorStateDataChanged);
        const QString ip = state.value("ip").toString();
        QVERIFY(!root.isSensorHealthAvailable(ip));

        QVariantMap completed = state;
        completed.insert("error_code", errorCode);
        completed.insert("error_description", description);
        root.onSensorStateReceivedSingle(state);
        QCOMPARE(single.count(), 1);
        QCOMPARE(single.at(0).at(0).toMap(), completed);
        QCOMPARE(root.sensorStateData(), (QVariantMap{{ip, completed}}));
        QVERIFY(root.isSensorHealthAvailable(ip));
        QCOMPARE(onvif.count(), camera ? 1 : 0);
        if (camera) {
            QCOMPARE(onvif.at(0).at(0).toMap(), completed);
        }

        // A full push completes each state the same way and replaces all.
        root.onSensorStateReceived(
            {{"10.0.0.3", QVariantMap{{"ip", "10.0.0.3"}}}, {ip + "-full", state}});
        QCOMPARE(all.count(), 1);
        QCOMPARE(root.sensorStateData().value(ip + "-full").toMap(), completed);
        QVERIFY(!root.isSensorHealthAvailable(ip));
        QCOMPARE(root.sensorStateData().value("10.0.0.3").toMap().value("error_description"),
                 QVariant("None"));
    }

    void singleStateWithoutIpIsDropped()
    {
        TavrixRootEntity root;
        QSignalSpy single(&root, &TavrixRootEntity::sensorStateDataChangedSingle);
        root.onSensorStateReceivedSingle({{"error_code", 1}});
        root.onSensorStateReceivedSingle({{"ip", ""}, {"error_code", 1}});
        QCOMPARE(single.count(), 0);
        QVERIFY(root.sensorStateData().isEmpty());
    }

    // A camera state's model data reaches the camera store: a position
    // report goes to the newest entry of the camera, anything else is kept
    // as the camera's state.
    void onvifModelDataReachesTheCameraStore()
    {
        using camera_data_model::DeviceInfoUpdateEntry;
        auto* info = camera_data_model::DeviceInfo::instance();
        TavrixRootEntity root;
        const auto push = [&](const char* modelData) {
            root.onSensorStateReceivedSingle({{"ip", "10.0.0.7"},
                                              {"onvif_state", 0},
                                              {"onvif_msg", "OK"},
                                              {"onvif_model_data", modelData}});
        };
        DeviceInfoUpdateEntry older;
        auto newer = std::make_unique<DeviceInfoUpdateEntry>();
        QSignalSpy olderMoves(&older, &DeviceInfoUpdateEntry::ptzUpdate);
        QSignalSpy newerMoves(newer.get(), &DeviceInfoUpdateEntry::ptzUpdate);
        QSignalSpy ipChanged(&older, &DeviceInfoUpdateEntry::ipChanged);
        older.setIp("10.0.0.7");
        older.setIp("10.0.0.7");
        older.setIp("");
        QCOMPARE(ipChanged.count(), 1);
        newer->setIp("10.0.0.7");

        push("{\"ptz_state\":{\"pan\":10.5}}");
        QCOMPARE(newerMoves.count(), 1);
        QCOMPARE(newerMoves.at(0), (QList<QVariant>{10.5, 0.0, 0.0}));
        QCOMPARE(olderMoves.count(), 0);
        QVERIFY(info->cameraDataByIp("10.0.0.7").isEmpty());

        // Gone entries receive nothing; the older one is the newest again.
        newer.reset();
        push("{\"ptz_state\":{\"pan\":1,\"tilt\":2,\"zoom\":3}}");
        QCOMPARE(olderMoves.count(), 1);
        QCOMPARE(olderMoves.at(0), (QList<QVariant>{1.0, 2.0, 3.0}));

        // Anything else is the camera's state; an empty "ptz_state" is no
        // position report, a text that is no JSON object an empty state.
        push("{\"ptz_state\":{},\"device_info\":{\"model\":\"Q\"}}");
        QCOMPARE(info->cameraDataByIp("10.0.0.7").value("device_info").toMap(),
                 (QVariantMap{{"model", "Q"}}));
        QCOMPARE(olderMoves.count(), 1);
        push("[1, 2]");
        QVERIFY(info->cameraDataByIp("10.0.0.7").isEmpty());
        QVERIFY(info->cameraDataByIp("10.0.0.8").isEmpty());

        // An empty model data text leaves the store alone.
        push("{\"device_info\":{}}");
        QVERIFY(info->cameraDataByIp("10.0.0.7").contains("device_info"));
        push("");
        QVERIFY(info->cameraDataByIp("10.0.0.7").contains("device_info"));
    }

    // Showing and hiding the markers, and the markers of followed objects.
    void markerVisibility()
    {
        TavrixRootEntity root;
        giveSceneObjects(root);
        QVERIFY(root.sensorOirgin3dShow());
        QSignalSpy shown(&root, &TavrixRootEntity::sensorOirgin3dShowChanged);
        const Sensors two{sensor("A", "10.0.0.1", 1, 0),
                          sensor("cam", "10.0.0.7", 2, 0, "PTZCamera")};
        root.acceptSensorOrigins(two, QString());
        QCOMPARE(shownMarkers(root), (QVector<bool>{true, true}));

        root.setSensorOirgin3dShow(false);
        root.setSensorOirgin3dShow(false);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shownMarkers(root), (QVector<bool>{false, false}));
        QVERIFY(root.sensorOrigins.at("10.0.0.1").entity()->components().isEmpty());
        // A delivery while hidden builds new markers hidden too.
        root.acceptSensorOrigins(Sensors{two[0], two[1], sensor("B", "10.0.0.2", 3, 0)}, {});
        QCOMPARE(shownMarkers(root), (QVector<bool>{false, false, false}));

        root.setSensorOirgin3dShow(true);
        QCOMPARE(shown.count(), 2);
        QCOMPARE(shown.at(1).at(0).toBool(), true);
        QCOMPARE(shownMarkers(root), (QVector<bool>{true, true, true}));

        // Following an object hides the markers whatever the setting says.
        root.objectTrackLineToPTZCamera();
        QCOMPARE(shownMarkers(root), (QVector<bool>{false, false, false}));
        QVERIFY(root.sensorOirgin3dShow());
        QVERIFY(root.sensorOrigins.at("10.0.0.7").hasEntity());
    }

    // What the sensor screens and the control bar use, as QML reaches it.
    void reachableFromQml()
    {
        TavrixRootEntity root;
        giveSceneObjects(root);
        root.acceptSensorOrigins(Sensors{turned("world")}, QString());
        root.onSensorStateReceivedSingle({{"ip", "10.0.0.40"}, {"error_code", 0x40}});
        QQmlEngine engine;
        QQmlEngine::setObjectOwnership(&root, QQmlEngine::CppOwnership);
        engine.globalObject().setProperty("root", engine.newQObject(&root));
        QSignalSpy shown(&root, &TavrixRootEntity::sensorOirgin3dShowChanged);
        const QJSValue result = engine.evaluate(
            "root.sensorOirgin3dShow = false;"
            "root.objectTrackLineToPTZCamera(); root.requestSensorStateData();"
            "[root.sensorIdData[0].ip, Math.round(root.sensorIdData[0].worldPos.x),"
            " root.isSensorHealthAvailable('10.0.0.40'), root.isSensorHealthAvailable('x'),"
            " root.sensorStateData['10.0.0.40'].error_description[0]].join('|')");
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QString("10.0.0.40|-2|true|false|Field Of View Is Blocked"));
        QCOMPARE(shown.count(), 1);
    }

    // Through the server context against the simulated server: the sensor
    // list arrives after the connection, hiding the markers asks for the
    // states, and asking again does not double the subscription.
    void againstTheServer()
    {
        korvanta::tavrix::sim::SimHttpSecurity http;
        korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};
        sim.update([](korvanta::tavrix::sim::SimState& state) {
            auto add = [&](const char* name, const char* host, float x, const char* type) {
                auto* s = state.sensorLocation.add_sensor();
                s->set_name(name);
                s->set_host(host);
                s->mutable_position()->set_x(x);
                s->set_sensor_type(type);
            };
            add("front", "10.0.0.1", 4, "Lidar");
            add("rear", "10.0.0.2", -4, "Lidar");
            add("dome", "10.0.0.7", 0, "PTZCamera");
            state.sensorStates = {lidarState("10.0.0.1", 0x40), lidarState("10.0.0.2", 0)};
        });
        sim.start();
        http.start("127.0.0.1", 0);
        http.setSecured(false);
        korvanta::tavrix::http_client::HttpClient::setSecurityPortForTests(http.port());

        {
            ConnectedScene scene;
            TavrixRootEntity& root = *scene.root;
            // Nothing is asked before there is a command client.
            root.requestSensorStateData();
            scene.context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
            QVERIFY(settledOn(root, 3));
            QCOMPARE(markerPositions(root), (Positions{{"10.0.0.1", {4, 0, 0}},
                                                       {"10.0.0.2", {-4, 0, 0}},
                                                       {"10.0.0.7", {0, 0, 0}}}));
            QCOMPARE(korvanta::qml::SensorCredentialsControl::instance()->sensorNames(),
                     (QMap<QString, QString>{{"10.0.0.1", "front"}, {"10.0.0.2", "rear"}}));
            // The connection asks for the health once.
            QTRY_VERIFY_WITH_TIMEOUT(root.isSensorHealthAvailable("10.0.0.1"), WAIT_MS);
            QCOMPARE(sim.requests("GetSensorState").size(), std::size_t(1));

            QSignalSpy states(&root, &TavrixRootEntity::sensorStateDataChanged);
            root.setSensorOirgin3dShow(false);
            QVERIFY(states.wait(WAIT_MS));
            QCOMPARE(sim.requests("GetSensorState").size(), std::size_t(2));
            QVERIFY(root.isSensorHealthAvailable("10.0.0.1"));
            QVERIFY(!root.isSensorHealthAvailable("10.0.0.7"));
            QCOMPARE(root.sensorStateData().value("10.0.0.1").toMap().value("error_description"),
                     QVariant(QStringList{"Field Of View Is Blocked"}));
            QCOMPARE(root.sensorStateData().value("10.0.0.2").toMap().value("error_description"),
                     QVariant(QStringList{"None"}));

            // Asked again: one more answer, and one signal per pushed state.
            root.requestSensorStateData();
            QVERIFY(states.wait(WAIT_MS));
            QSignalSpy single(&root, &TavrixRootEntity::sensorStateDataChangedSingle);
            sim.pushSensorState(lidarState("10.0.0.2", 0x10));
            QVERIFY(single.wait(WAIT_MS));
            QTest::qWait(300);
            QCOMPARE(states.count(), 2);
            QCOMPARE(single.count(), 1);
            QCOMPARE(root.sensorStateData().value("10.0.0.2").toMap().value("error_description"),
                     QVariant(QStringList{"High Sensor Temperature"}));

            // A reload asks the server for the sensors again.
            sim.update([](korvanta::tavrix::sim::SimState& state) {
                state.sensorLocation.mutable_sensor()->DeleteSubrange(1, 2);
            });
            root.reloadCameras();
            QVERIFY(root.sensorOrigins.empty());
            QVERIFY(settledOn(root, 1));
            QCOMPARE(markerPositions(root), (Positions{{"10.0.0.1", {4, 0, 0}}}));
            QCOMPARE(shownMarkers(root), QVector<bool>{false});
        }
        http.stop();
        sim.stop();
    }

    // The scene belongs to one server: the camera list kept from the last
    // run shows only until a server answers, another server starts from an
    // empty scene (no zone, sensor, health or field of view of the first),
    // a lost connection leaves no health claimed, and a new server behind
    // the same endpoint replaces the old one's zones.
    void eachServerStartsFromAnEmptyScene()
    {
        korvanta::tavrix::sim::SimHttpSecurity http;
        korvanta::tavrix::sim::SimServer first{"127.0.0.1", 0};
        korvanta::tavrix::sim::SimServer second{"127.0.0.1", 0};
        const char* firstZone = "11111111-2222-4333-8444-555555555555";
        const char* secondZone = "66666666-7777-4888-9999-aaaaaaaaaaaa";
        const char* laterZone = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";
        first.update([&](auto& state) { fillSite(state, firstZone, {"10.0.1.1", "10.0.1.2"}); });
        second.update([&](auto& state) { fillSite(state, secondZone, {"10.0.2.1"}); });
        first.start();
        second.start();
        http.start("127.0.0.1", 0);
        http.setSecured(false);
        korvanta::tavrix::http_client::HttpClient::setSecurityPortForTests(http.port());
        // A new context asks again whether the server is secured.
        korvanta::tavrix::http_client::HttpClient::instance()->invalidateSecureState(false);

        // The last run's camera list, of a server with a camera.
        korvanta::TavrixVisualizerSettings::getInstance()->setCameraData(
            R"({"reply":"OK","result":[{"PTZCamera":{"ip":"10.0.9.9","name":"gate",)"
            R"("pose":{"position":[1,1,1]},"FieldOfView":{"Polygon":[[0,0],[4,0],[4,3]]}}}]})");
        {
            ConnectedScene scene;
            TavrixRootEntity& root = *scene.root;
            QTRY_COMPARE_WITH_TIMEOUT(root.zonesOfType(3).size(), std::size_t(1), WAIT_MS);

            scene.context->connectToCommandServer("127.0.0.1", QString::number(second.port()),
                                                  "second");
            QVERIFY(settledOn(root, 1));
            QTRY_COMPARE_WITH_TIMEOUT(zoneUuids(root), QStringList{secondZone}, WAIT_MS);
            QTRY_VERIFY_WITH_TIMEOUT(root.isSensorHealthAvailable("10.0.2.1"), WAIT_MS);
            QVERIFY(root.zonesOfType(3).empty());

            scene.context->connectToCommandServer("127.0.0.1", QString::number(first.port()),
                                                  "first");
            // At once: nothing of the second server is left.
            QVERIFY(root.shapes().empty());
            QVERIFY(root.sensors().empty());
            QVERIFY(root.sensorOrigins.empty());
            QVERIFY(root.sensorStateData().isEmpty());
            QVERIFY(settledOn(root, 2));
            QTRY_COMPARE_WITH_TIMEOUT(zoneUuids(root), QStringList{firstZone}, WAIT_MS);
            QTRY_VERIFY_WITH_TIMEOUT(root.isSensorHealthAvailable("10.0.1.1"), WAIT_MS);

            // The first server goes away: its health is no longer claimed.
            first.stop();
            QTRY_VERIFY_WITH_TIMEOUT(root.sensorStateData().isEmpty(), WAIT_MS);
            QVERIFY(!root.isSensorHealthAvailable("10.0.1.1"));

            // Another site comes up behind the same endpoint; the client
            // reconnects by itself and shows only that site.
            first.update([&](auto& state) {
                state = korvanta::tavrix::sim::SimState();
                fillSite(state, laterZone, {"10.0.3.1"});
            });
            first.start();
            QTRY_COMPARE_WITH_TIMEOUT(zoneUuids(root), QStringList{laterZone}, WAIT_MS);
            QVERIFY(settledOn(root, 1));
            QTRY_VERIFY_WITH_TIMEOUT(root.isSensorHealthAvailable("10.0.3.1"), WAIT_MS);
        }
        http.stop();
        second.stop();
        first.stop();
    }
};

#define main tavrix_qtest_SensorOriginsTest
QTEST_MAIN(SensorOriginsTest)
#undef main
#include "SensorOriginsTest.moc"
