// The camera models table: its cache file, the lookups by model name with
// inheritance, and the video addresses built from the models with the
// camera's credentials.
#include "ClientTestEnvironment.h"

#include "messages/StatusBarMessageModel.h"
#include "ptz/DeviceInfo.h"
#include "ptz/StreamUrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using camera_data_model::DeviceInfo;

namespace {

const QString MODEL_CAMERA_IP = QStringLiteral("10.0.0.1");

// A family of models: "ACME" is the parent of "ACME PTZ" and of "ACME* CAM",
// "ACME PTZ" the parent of "ACME PTZ 20X".
// Plain literals: the meta-object compiler reads "//" inside raw strings as a comment.
const char* const MODELS =
    "{\"reply\": \"OK\", \"result\": {"
    "\"ACME\": {\"type\": \"ONVIF\", \"video_stream_url\": \"rtsp://%ip/base\","
    "\"activation_url\": \"http://%ip/on\", \"speed\": 1, \"tilt_limit\": 90},"
    "\"ACME PTZ\": {\"speed\": 2, \"video_stream_url\": [\"rtsp://%ip:554/ptz\", \"rtsp://%ip/second\"]},"
    "\"ACME PTZ 20X\": {\"speed\": 3, \"beta\": true, \"video_stream_url\": \"rtsp://%ip:554/20x\"},"
    "\"ACME* CAM\": {\"zoom_max\": 10},"
    "\"BROKEN\": {\"video_stream_url\": \"rtsp://[bad%ip/x\"},"
    "\"Unknown\": {\"speed\": 0},"
    "\"lower\": {\"speed\": 5}"
    "}}";

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Whether the file now holds content.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Collects the file errors posted to the status bar while it lives.
class PostedFileErrors
{
public:
    PostedFileErrors()
    {
        StatusBarMessageModel* model = StatusBarMessageModel::getInstance();
        connection_ = QObject::connect(
            model, &StatusBarMessageModel::messageAdded, model, [this, model](int, int row, bool) {
                const QModelIndex index = model->index(row);
                using M = StatusBarMessageModel;
                if (model->data(index, M::TitleRole) == "File IO error" &&
                    model->data(index, M::LevelRole) == 2) {
                    texts << model->data(index, M::MessageRole).toString();
                }
            });
    }
    ~PostedFileErrors() { QObject::disconnect(connection_); }

    QStringList texts;

private:
    QMetaObject::Connection connection_;
};

// The Qt messages written while it lives.
class CapturedMessages
{
public:
    CapturedMessages() { previous_ = qInstallMessageHandler(&CapturedMessages::handle); }
    ~CapturedMessages()
    {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        lines() << text;
    }
    static inline QtMessageHandler previous_ = nullptr;
};

} // namespace

class CameraModelsTest : public QObject
{
    Q_OBJECT

    ClientTestEnvironment env;
    QTemporaryDir folder;

    QString cachePath(const char* name) const { return folder.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(env.isValid());
        QVERIFY(folder.isValid());
    }

    void composeStreamUrl_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("streamTemplate");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("url");
        const QString plain = "rtsp://%ip/live";
        QTest::newRow("IPv4") << "10.0.0.1" << plain << "op"
                              << "pw"
                              << "rtsp://op:pw@10.0.0.1/live";
        QTest::newRow("IPv6 in brackets") << "fe80::1" << plain << "op"
                                          << "pw"
                                          << "rtsp://op:pw@[fe80::1]/live";
        QTest::newRow("DNS name") << "cam.local" << plain << "op"
                                  << "pw"
                                  << "rtsp://op:pw@cam.local/live";
        QTest::newRow("empty user") << MODEL_CAMERA_IP << plain << ""
                                    << "pw" << plain;
        QTest::newRow("empty password") << MODEL_CAMERA_IP << plain << "op"
                                        << "" << plain;
        QTest::newRow("12 characters") << MODEL_CAMERA_IP << "rtsp://%ip/a"
                                       << "op"
                                       << "pw"
                                       << "rtsp://%ip/a";
        QTest::newRow("13 characters") << MODEL_CAMERA_IP << "rtsp://%ip/ab"
                                       << "op"
                                       << "pw"
                                       << "rtsp://op:pw@10.0.0.1/ab";
        QTest::newRow("not rtsp") << MODEL_CAMERA_IP << "http://%ip/live"
                                  << "op"
                                  << "pw"
                                  << "http://%ip/live";
        QTest::newRow("upper-case scheme") << MODEL_CAMERA_IP << "RTSP://%ip/live"
                                           << "op"
                                           << "pw"
                                           << "rtsp://op:pw@10.0.0.1/live";
        QTest::newRow("%user without %pwd") << MODEL_CAMERA_IP << "rtsp://%ip/live?u=%user"
                                            << "op"
                                            << "pw"
                                            << "rtsp://10.0.0.1/live?u=op";
        QTest::newRow("@ already present") << MODEL_CAMERA_IP << "rtsp://admin:x@%ip/live"
                                           << "op"
                                           << "pw"
                                           << "rtsp://admin:x@10.0.0.1/live";
        QTest::newRow("password with @ : / and space")
            << MODEL_CAMERA_IP << plain << "op"
            << "a@b:c/d e"
            << "rtsp://op:a%40b%3Ac%2Fd%20e@10.0.0.1/live";
        QTest::newRow("user with % and #") << MODEL_CAMERA_IP << plain << "o%p#"
                                           << "pw"
                                           << "rtsp://o%25p%23:pw@10.0.0.1/live";
        QTest::newRow("password holding a placeholder") << MODEL_CAMERA_IP << plain << "op"
                                                        << "%ip%user"
                                                        << "rtsp://op:%25ip%25user@10.0.0.1/live";
    }

    void composeStreamUrl()
    {
        QFETCH(QString, ip);
        QFETCH(QString, streamTemplate);
        QFETCH(QString, user);
        QFETCH(QString, pwd);
        QFETCH(QString, url);
        QCOMPARE(camera_data_model::composeStreamUrl(ip, streamTemplate, user, pwd), url);
    }

    void redactedUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("encoded") << "rtsp://op:a%40b@10.0.0.1/live"
                                 << "rtsp://op:***@10.0.0.1/live";
        QTest::newRow("unescaped @ and /") << "rtsp://op:a@b/c@10.0.0.1/live"
                                           << "rtsp://op:***@10.0.0.1/live";
        QTest::newRow("no credentials") << "rtsp://10.0.0.1:554/live"
                                        << "rtsp://10.0.0.1:554/live";
        QTest::newRow("user only") << "rtsp://op@10.0.0.1/live"
                                   << "rtsp://op@10.0.0.1/live";
    }

    void redactedUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, redacted);
        QCOMPARE(camera_data_model::redactedUrl(url), redacted);
    }

    void modelLookups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");    // findModel; empty: none
        QTest::addColumn<QString>("parent"); // parentModelName of the key
        QTest::addColumn<bool>("all");
        QTest::addColumn<QVariantMap>("data"); // cameraDataByModel
        const QVariantMap family{
            {"speed", 3}, {"beta", true}, {"type", "ONVIF"}, {"tilt_limit", 90}};
        QVariantMap familyAll = family;
        familyAll.insert("video_stream_url", "rtsp://%ip:554/20x");
        familyAll.insert("activation_url", "http://%ip/on");
        QTest::newRow("reported name finds the longest key, parents fill in")
            << "acme ptz 20x v1.2"
            << "ACME PTZ 20X"
            << "ACME PTZ" << false << family;
        QTest::newRow("all: the model's own URL template wins") << "ACME PTZ 20X"
                                                                << "ACME PTZ 20X"
                                                                << "ACME PTZ" << true << familyAll;
        QTest::newRow("beta mark: no key, but the data") << "[Beta] ACME PTZ 20X"
                                                         << ""
                                                         << "" << false << family;
        QTest::newRow("prefix beside a longer key")
            << "ACME PTZ 30"
            << "ACME PTZ"
            << "ACME" << false << QVariantMap{{"speed", 2}, {"type", "ONVIF"}, {"tilt_limit", 90}};
        QTest::newRow("a * parent")
            << "ACME* CAM 2"
            << "ACME* CAM"
            << "ACME" << false
            << QVariantMap{{"zoom_max", 10}, {"speed", 1}, {"type", "ONVIF"}, {"tilt_limit", 90}};
        QTest::newRow("lower-case key never found") << "lower"
                                                    << ""
                                                    << "" << true << QVariantMap{};
        QTest::newRow("before every key") << "AAA"
                                          << ""
                                          << "" << false << QVariantMap{};
        QTest::newRow("between keys, no prefix") << "NIKON"
                                                 << ""
                                                 << "" << false << QVariantMap{};
    }

    void modelLookups()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, parent);
        QFETCH(bool, all);
        QFETCH(QVariantMap, data);
        DeviceInfo info(cachePath("lookups.json"));
        info.acceptCameraModels(MODELS);
        QCOMPARE(info.findModel(name), key);
        QCOMPARE(DeviceInfo::parentModelName(key), parent);
        QCOMPARE(info.cameraDataByModel(name, all), data);
    }

    void modelNames()
    {
        DeviceInfo info(cachePath("names.json"));
        QCOMPARE(info.modelNames(), QStringList{"UNKNOWN"});
        QSignalSpy changed(&info, &DeviceInfo::modelNamesChanged);
        info.acceptCameraModels(MODELS);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(info.modelNames(),
                 (QStringList{"UNKNOWN", "ACME", "ACME PTZ", "[Beta] ACME PTZ 20X", "ACME* CAM",
                              "BROKEN", "lower"}));
        // Models missing from a later answer stay.
        info.acceptCameraModels(R"({"result": {"ZETA": {}}})");
        QCOMPARE(info.modelNames().size(), 8);
        QCOMPARE(info.modelNames().last(), QString("lower"));
    }

    void videoStreamUrl_data()
    {
        QTest::addColumn<QVariantMap>("camera"); // empty: not in the camera list
        QTest::addColumn<QVariantMap>("state");  // empty: no state reported
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("url");
        const QVariantMap listed{{"ip", MODEL_CAMERA_IP}, {"name", "gate"}};
        QVariantMap ownUrl = listed;
        ownUrl.insert("video_url", "rtsp://x/ab");
        QVariantMap ownBadUrl = listed;
        ownBadUrl.insert("video_url", "http://[bad");
        const QVariantMap state{{"video_stream_url", QVariantList{"rtsp://%ip/state"}}};
        QTest::newRow("camera URL of 12 characters, unchanged") << ownUrl << state << "ACME PTZ"
                                                                << "rtsp://x/ab";
        QTest::newRow("camera URL used unchecked") << ownBadUrl << state << "ACME PTZ"
                                                   << "http://[bad";
        QTest::newRow("model template, the first of a list")
            << listed << state << "ACME PTZ v2"
            << "rtsp://op:p%40ss%2F@10.0.0.1:554/ptz";
        QTest::newRow("model with the beta mark") << listed << state << "[Beta] ACME PTZ 20X"
                                                  << "rtsp://op:p%40ss%2F@10.0.0.1:554/20x";
        QTest::newRow("invalid template dropped for the state's URL")
            << listed << state << "BROKEN"
            << "rtsp://op:p%40ss%2F@10.0.0.1/state";
        QTest::newRow("unknown model, no state") << QVariantMap{} << QVariantMap{} << "NIKON"
                                                 << "";
    }

    void videoStreamUrl()
    {
        QFETCH(QVariantMap, camera);
        QFETCH(QVariantMap, state);
        QFETCH(QString, model);
        QFETCH(QString, url);
        DeviceInfo info(cachePath("urls.json"));
        info.acceptCameraModels(MODELS);
        QVariantMap cameras;
        if (!camera.isEmpty()) {
            cameras.insert(MODEL_CAMERA_IP, camera);
        }
        info.setCamerasData(cameras);
        if (!state.isEmpty()) {
            info.updatePtzState(MODEL_CAMERA_IP, QJsonDocument::fromVariant(state).toJson());
        }
        if (model == "BROKEN") {
            // Logged without the password.
            QTest::ignoreMessage(QtDebugMsg, "Invalid URL: rtsp://op:***@[bad10.0.0.1/x");
        }
        QCOMPARE(info.getVideoStreamUrlAuth(MODEL_CAMERA_IP, model, "op", "p@ss/"), url);
    }

    // Where the template puts the password, and what the address holds,
    // decide the URL; no log line holds the password, whatever either is.
    void addressesAndTemplates_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("streamTemplate");
        QTest::addColumn<QString>("url"); // empty: none given
        QTest::addColumn<QStringList>("log");
        const QString plain = "rtsp://%ip:554/live";
        const QString refused = "Camera address refused, not an IP address or a host name: ";
        QTest::newRow("password in the query, invalid port")
            << MODEL_CAMERA_IP << "rtsp://%ip:99999/live?auth=%pwd"
            << "" << QStringList{"Invalid URL: rtsp://10.0.0.1:99999/live?auth=***"};
        QTest::newRow("password before the user, invalid port")
            << MODEL_CAMERA_IP << "rtsp://%pwd:%user@%ip:99999/x"
            << "" << QStringList{"Invalid URL: rtsp://***:***@10.0.0.1:99999/x"};
        QTest::newRow("password in the query")
            << MODEL_CAMERA_IP << "rtsp://%ip/live?auth=%pwd"
            << "rtsp://10.0.0.1/live?auth=S3cr%23t" << QStringList{};
        QTest::newRow("host name") << "cam-1.example" << plain
                                   << "rtsp://op:S3cr%23t@cam-1.example:554/live" << QStringList{};
        QTest::newRow("IPv6 address")
            << "fd00::7" << plain << "rtsp://op:S3cr%23t@[fd00::7]:554/live" << QStringList{};
        QTest::newRow("no address yet") << "" << plain << "" << QStringList{};
        for (const QString& address :
             {QString("%pwd.attacker.example"), QString("%user.example"),
              QString("10.0.0.1@evil.example"), QString("evil.example/x?"), QString("cam#x"),
              QString("10.0.0.1:554"), QString("cam .example"), QString(" 10.0.0.1"),
              QString("fe80::1%eth0"), QString("-cam.example"), QString("cam..example")}) {
            QTest::newRow(qPrintable("refused: " + address))
                << address << plain << "" << QStringList{refused + address};
        }
    }

    void addressesAndTemplates()
    {
        QFETCH(QString, address);
        QFETCH(QString, streamTemplate);
        QFETCH(QString, url);
        QFETCH(QStringList, log);
        const QString password = "S3cr#t";
        DeviceInfo info(cachePath("secrets.json"));
        info.acceptCameraModels(QString::fromUtf8(
            QJsonDocument::fromVariant(
                QVariantMap{{"result", QVariantMap{{"CAM", QVariantMap{{"video_stream_url",
                                                                        streamTemplate}}}}}})
                .toJson()));
        CapturedMessages captured;
        QCOMPARE(info.getVideoStreamUrlAuth(address, "CAM", "op", password), url);
        const DeviceInfo::StreamUrl logged = info.videoStreamUrl(address, "CAM", "op", password);
        QCOMPARE(logged.url, url);
        if (!url.isEmpty()) {
            QVERIFY(!logged.forLog.contains("S3cr"));
            QVERIFY(logged.forLog.contains("***"));
        }
        QCOMPARE(CapturedMessages::lines(), log + log);
        for (const QString& line : CapturedMessages::lines()) {
            QVERIFY2(!line.contains("S3cr"), qPrintable(line));
        }
    }

    void videoStreamUrlWithoutCredentials()
    {
        DeviceInfo info(cachePath("plain.json"));
        info.acceptCameraModels(MODELS);
        // Placeholders kept; the validity test reads them filled in.
        QCOMPARE(info.getVideoStreamUrl(MODEL_CAMERA_IP, "ACME PTZ"),
                 QString("rtsp://%ip:554/ptz"));
        QTest::ignoreMessage(QtDebugMsg, "Invalid URL: rtsp://[bad%ip/x");
        QCOMPARE(info.getVideoStreamUrl(MODEL_CAMERA_IP, "BROKEN"), QString());
        QTest::ignoreMessage(QtWarningMsg,
                             "Camera address refused, not an IP address or a host name: cam/x");
        QCOMPARE(info.getVideoStreamUrl("cam/x", "ACME PTZ"), QString());
    }

    // Each case starts from a cache path in its own state, builds a store on
    // it, hands it an answer and builds a second store on the same path.
    void cacheFile_data()
    {
        QTest::addColumn<QByteArray>("before"); // "<dir>": a directory; "<none>": no file
        QTest::addColumn<QByteArray>("answer"); // empty: none
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("written");       // the cache holds the answer afterwards
        QTest::addColumn<QStringList>("models"); // of the second store
        const QByteArray good = R"({"reply": "OK", "result": {"CACHED": {"type": "ONVIF"}}})";
        const QByteArray fresh = R"({"reply": "OK", "result": {"FRESH": {}}})";
        QTest::newRow("file present at start")
            << good << QByteArray() << QStringList{} << false << QStringList{"UNKNOWN", "CACHED"};
        QTest::newRow("directory at the cache path")
            << QByteArray("<dir>") << fresh
            << QStringList{"Cannot open camera model cache file for reading:%1",
                           "Cannot open camera model cache file:%1"}
            << false << QStringList{"UNKNOWN"};
        QTest::newRow("no file, answer written and read back")
            << QByteArray("<none>") << fresh << QStringList{} << true
            << QStringList{"UNKNOWN", "FRESH"};
        QTest::newRow("answer without result keeps the cache")
            << good << QByteArray(R"({"reply": "FAIL"})") << QStringList{} << false
            << QStringList{"UNKNOWN", "CACHED"};
        QTest::newRow("answer that is not JSON") << good << QByteArray("{\"result\": {")
                                                 << QStringList{" No camera model data provided!"}
                                                 << false << QStringList{"UNKNOWN", "CACHED"};
    }

    void cacheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, errors);
        QFETCH(bool, written);
        QFETCH(QStringList, models);
        const QString path = cachePath(QTest::currentDataTag());
        if (before == "<dir>") {
            QVERIFY(QDir().mkpath(path));
        } else if (before != "<none>") {
            QVERIFY(writeFile(path, before));
        }
        QStringList expected;
        for (const QString& error : errors) {
            expected << error.arg(path);
            QTest::ignoreMessage(QtWarningMsg, qPrintable(expected.last()));
        }
        PostedFileErrors posted;
        if (answer.contains("FAIL")) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^no 'result' in camera model data"));
        }
        {
            DeviceInfo first(path);
            if (!answer.isEmpty()) {
                first.acceptCameraModels(QString::fromUtf8(answer));
            }
        }
        QCOMPARE(posted.texts, expected);
        if (written) {
            QCOMPARE(QJsonDocument::fromJson(fileContent(path)), QJsonDocument::fromJson(answer));
        } else if (before == "<dir>") {
            QVERIFY(QFileInfo(path).isDir());
            QTest::ignoreMessage(QtWarningMsg, qPrintable(expected.first()));
        } else {
            QCOMPARE(fileContent(path), before); // byte for byte
        }
        const DeviceInfo second(path);
        QCOMPARE(second.modelNames(), models);
    }
};

#define main tavrix_qtest_CameraModelsTest
QTEST_GUILESS_MAIN(CameraModelsTest)
#undef main
#include "CameraModelsTest.moc"
