/*
 * Checks the pure conversions between an operator's camera input and the command values of a
 * pan-tilt-zoom camera, with no server and no window. One group builds an add or edit
 * configuration from a CameraEdit and looks at its keys, its field of view and the text it saves
 * to. The other turns text into values: a typed track id, the server's replies and the line logged
 * for a reply. The cases share no state; the edit cases each start from a fresh baseEdit() and
 * change only the fields under test.
 */
#include "server_context/PtzCommandValues.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Sector.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using namespace korvanta::server_context;
using korvanta::filter::detection::Sector;

namespace {

// A complete camera with none of the optional edit fields filled in, so a case sees only the
// effect of what it sets itself.
CameraEdit baseEdit()
{
    CameraEdit edit;
    // The order is type, ip, name, model, user name, password, video URL, activation URL. All
    // eight are text, so two swapped values would still compile and show up only in the expected
    // text of editWriterText().
    edit.camera = {"ONVIF",
                   "10.0.0.7",
                   "gate",
                   "PTZ-1",
                   "admin",
                   "pw",
                   "rtsp://10.0.0.7/v",
                   "http://10.0.0.7/a"};
    return edit;
}

// Keeps the order in which the configuration iterates, so comparing the result checks the order of
// the keys as well as their presence.
QStringList keysOf(const korvanta::json::JsonCameraConfig& config)
{
    QStringList keys;
    for (const auto& entry : config) {
        keys.append(QString::fromStdString(entry.first));
    }
    return keys;
}

// The keys an edit carries even when nothing optional was entered. FieldOfView is among them
// although editKeys() passes neither a sector nor a scene zone: the key stays, its zone is null.
const QStringList EDIT_KEYS{
    "FieldOfView", "activation_url", "camera_model", "counter_clockwise_rotation",
    "ip",          "name",           "password",     "pose",
    "type",        "user_name",      "video_url"};

} // namespace

// Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row. The
// column names and types there must match the QFETCH lines here.
class PtzCommandValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An add carries no pose, rotation, field of view, new_ip or custom key; those belong to an
    // edit.
    void addSetsOnlyTheEightKeys()
    {
        const auto camera = addCameraConfig(baseEdit().camera);
        QCOMPARE(keysOf(camera.config),
                 (QStringList{"activation_url", "camera_model", "ip", "name", "password", "type",
                              "user_name", "video_url"}));
        QCOMPARE(camera.control.size(), std::size_t(0));
        QCOMPARE(ptz_camera::cameraApiTypeToString(camera.config.type()), std::string("ONVIF"));
    }

    void editKeys_data()
    {
        QTest::addColumn<QString>("newIp");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QStringList>("extraKeys");
        QTest::addColumn<QString>("customSent");

        QTest::newRow("new_ip empty") << ""
                                      << "" << QStringList{} << "";
        QTest::newRow("new_ip equal") << "10.0.0.7"
                                      << "" << QStringList{} << "";
        QTest::newRow("new_ip differs") << "10.0.0.8"
                                        << "" << QStringList{"new_ip"} << "";
        QTest::newRow("new_ip differs in case only") << "10.0.0.7X"
                                                     << "" << QStringList{"new_ip"} << "";
        QTest::newRow("custom plain kept") << ""
                                           << "profile=2" << QStringList{"custom"} << "profile=2";
        QTest::newRow("custom quoted word")
            << ""
            << "say \"hi\"" << QStringList{"custom"} << "say \\\"hi\\\"";
        QTest::newRow("custom backslash and controls")
            << ""
            << "C:\\cam\n\t\x01" << QStringList{"custom"} << "C:\\\\cam\\n\\t\\u0001";
    }
    void editKeys()
    {
        QFETCH(QString, newIp);
        QFETCH(QString, custom);
        QFETCH(QStringList, extraKeys);
        QFETCH(QString, customSent);

        CameraEdit edit = baseEdit();
        edit.newIp = newIp;
        edit.customSettings = custom;
        const auto camera = editCameraConfig(edit, nullptr);
        QStringList expected = EDIT_KEYS + extraKeys;
        // The extra keys were appended at the end; sorting puts them where the configuration
        // iterates them, for example new_ip between name and password.
        expected.sort();
        QCOMPARE(keysOf(camera.config), expected);
        if (extraKeys.contains("new_ip")) {
            QCOMPARE(QString::fromStdString(camera.config.new_ip()), newIp);
        }
        if (!customSent.isEmpty()) {
            QCOMPARE(QString::fromStdString(camera.config.custom()), customSent);
            // The escaped text is the content of a JSON string that reads back as typed.
            const QJsonDocument doc =
                QJsonDocument::fromJson(("{\"c\":\"" + customSent + "\"}").toUtf8());
            QCOMPARE(doc.object().value("c").toString(), custom);
        }
    }

    // A sector with a start, a stop and a radius other than 0 wins over the scene's zone.
    // Otherwise the scene's zone is used, and without one the field of view is null.
    void fieldOfView_data()
    {
        QTest::addColumn<QVariantMap>("sector");
        QTest::addColumn<bool>("sceneHasZone");
        QTest::addColumn<QString>("expected"); // "sector", "scene" or "null"

        const QVariantMap good{{"radius", 10}, {"start", -0.5}, {"stop", 0.5}};
        QTest::newRow("sector qualifies") << good << true << "sector";
        QTest::newRow("radius 0, scene zone")
            << QVariantMap{{"radius", 0}, {"start", -0.5}, {"stop", 0.5}} << true << "scene";
        QTest::newRow("no stop, scene zone")
            << QVariantMap{{"radius", 10}, {"start", -0.5}} << true << "scene";
        QTest::newRow("radius 0, no scene zone")
            << QVariantMap{{"radius", 0.0}, {"start", 0}, {"stop", 1}} << false << "null";
        QTest::newRow("no map, no scene zone") << QVariantMap{} << false << "null";
        // The text passes the test for 0 but converts to 0, so the resulting sector has radius 0,
        // which the comparison in fieldOfView() expects too.
        QTest::newRow("radius not a number counts as not 0")
            << QVariantMap{{"radius", "wide"}, {"start", 0}, {"stop", 1}} << true << "sector";
    }
    void fieldOfView()
    {
        QFETCH(QVariantMap, sector);
        QFETCH(bool, sceneHasZone);
        QFETCH(QString, expected);

        CameraEdit edit = baseEdit();
        edit.sectorFov = sector;
        ZonePtr scene;
        if (sceneHasZone) {
            scene = std::make_shared<korvanta::filter::detection::Polygon>(
                "gate", std::vector<korvanta::filter::detection::Point>{{0, 0}, {1, 0}, {0, 1}});
        }
        const ZonePtr fov = editCameraConfig(edit, scene).config.fov();
        if (expected == "null") {
            QVERIFY(!fov);
        } else if (expected == "scene") {
            // Compares pointers: the scene's own zone object is passed on, not a copy.
            QCOMPARE(fov.get(), scene.get());
        } else {
            auto* s = dynamic_cast<Sector*>(fov.get());
            QVERIFY(s);
            // The sector takes its name from the camera, the third value in baseEdit().
            QCOMPARE(QString::fromStdString(s->name()), QString("gate"));
            double minA = 0, maxA = 0, radius = 0;
            s->getSector(minA, maxA, radius);
            QCOMPARE(minA, sector.value("start").toDouble());
            QCOMPARE(maxA, sector.value("stop").toDouble());
            QCOMPARE(radius, sector.value("radius").toDouble());
        }
    }

    // The text that reaches the builder for an edit holding every key: key
    // order and number forms of the camera's JSON form.
    void editWriterText()
    {
        CameraEdit edit = baseEdit();
        edit.newIp = "10.0.0.8";
        edit.counterClockwiseRotation = true;
        edit.posX = 1.5f;
        edit.posY = -2;
        // Written with six significant digits, so 1234567 becomes 1.23457e+06 in the expected
        // text. The other pose numbers are exact in binary and short enough to appear unchanged.
        edit.posZ = 1234567;
        edit.yaw = 0.25f;
        edit.pitch = 0.125f;
        edit.roll = -0.5f;
        edit.customSettings = "a\"b";
        edit.sectorFov = QVariantMap{{"radius", 10}, {"start", -0.5}, {"stop", 0.5}};
        const std::string text = editCameraConfig(edit, nullptr).save();
        // The sector is written as start, stop, radius, the rotation flag as 1, and the quote in
        // custom is escaped once, not a second time by the writer. The empty control object comes
        // last, after the sorted keys.
        const std::string expected =
            "\"PTZCamera\":{\"FieldOfView\":{\"shape\":\"sector\",\"Sector\":[-0.5,0.5,10]},"
            "\"activation_url\":\"http://10.0.0.7/a\",\"camera_model\":\"PTZ-1\","
            "\"counter_clockwise_rotation\":1,\"custom\":\"a\\\"b\",\"ip\":\"10.0.0.7\","
            "\"name\":\"gate\",\"new_ip\":\"10.0.0.8\",\"password\":\"pw\","
            "\"pose\":{\"position\": [1.5,-2,1.23457e+06],\"ypr\": [0.25,0.125,-0.5]},"
            "\"type\":\"ONVIF\",\"user_name\":\"admin\",\"video_url\":\"rtsp://10.0.0.7/v\","
            "\"control\":{}}";
        QCOMPARE(QString::fromStdString(text), QString::fromStdString(expected));
    }

    // Text that is not wholly an unsigned 64-bit number gives 0: "12a" is not cut to 12, -3 does
    // not wrap round, and one above the largest value does not overflow.
    void trackIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("id");
        QTest::newRow("number") << "12" << quint64(12);
        QTest::newRow("trailing letter") << "12a" << quint64(0);
        QTest::newRow("empty") << "" << quint64(0);
        QTest::newRow("negative") << "-3" << quint64(0);
        QTest::newRow("largest") << "18446744073709551615" << quint64(18446744073709551615ull);
        QTest::newRow("too large") << "18446744073709551616" << quint64(0);
    }
    void trackIds()
    {
        QFETCH(QString, text);
        QFETCH(quint64, id);
        QCOMPARE(quint64(trackIdFromText(text)), id);
    }

    // Only the exact value OK under the key reply confirms a removal; case, key and JSON form all
    // count. A camera list needs an array under result, and anything else gives an empty list.
    void replies()
    {
        QVERIFY(isRemovalConfirmed("{\"reply\":\"OK\"}"));
        QVERIFY(!isRemovalConfirmed("{\"reply\":\"ok\"}"));
        QVERIFY(!isRemovalConfirmed("{\"result\":\"OK\"}"));
        QVERIFY(!isRemovalConfirmed("OK"));

        const QVariantList cams = cameraListFromReply(
            "{\"result\":[{\"PTZCamera\":{\"ip\":\"10.0.0.7\"}},{\"PTZCamera\":{\"ip\":\"10.0.0.8\"}}]}");
        QCOMPARE(cams.size(), 2);
        QCOMPARE(cams.at(1).toMap().value("PTZCamera").toMap().value("ip").toString(),
                 QString("10.0.0.8"));
        QVERIFY(cameraListFromReply("{\"result\":{}}").isEmpty());
        QVERIFY(cameraListFromReply("garbage").isEmpty());
    }

    // The reply is shown in quotes with its inner quotes escaped, so an empty reply remains
    // visible as "".
    void logLine()
    {
        QCOMPARE(replyLogLine("EditCameraTiming()", "{\"reply\":\"OK\"}", false),
                 QString("EditCameraTiming() \"{\\\"reply\\\":\\\"OK\\\"}\" error == false"));
        QCOMPARE(replyLogLine("gotoCameraHomePos()", "", true),
                 QString("gotoCameraHomePos() \"\" error == true"));
    }
};

// Renames the main function that the next macro generates, so this test can be linked beside
// others and called by its own name. The guiless form creates only a core application, so no
// display is needed.
#define main tavrix_qtest_PtzCommandValuesTest
QTEST_GUILESS_MAIN(PtzCommandValuesTest)
#undef main
#include "PtzCommandValuesTest.moc"
