// The PTZ camera control against a recording command sender: what each
// request sends, the throttle that protects the camera, the delayed syncs its
// replies schedule, the positions it follows and the video URL it works out.
#include "ClientTestEnvironment.h"

#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"
#include "ptz/PtzCameraControl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using camera_data_model::DeviceInfo;
using camera_data_model::DeviceInfoUpdateEntry;
using korvanta::tavrix::JsonReplyFunc;
using tavrix_ui::PtzCameraControl;

namespace {

const QString CAMERA_IP = QStringLiteral("10.0.0.7");
const QString THROTTLED =
    QStringLiteral("Ignoring requesting the camera too frequently or it might lock-up");

struct SentCommand
{
    QString id;
    QJsonObject params;
    JsonReplyFunc reply;

    QVector<double> ptz() const
    {
        return {params.value("pan").toDouble(), params.value("tilt").toDouble(),
                params.value("zoom").toDouble()};
    }
};

// The Qt messages written while it lives (passed on to the handler before).
class MessageLog
{
public:
    MessageLog() { previous_ = qInstallMessageHandler(&MessageLog::handle); }
    ~MessageLog()
    {
        qInstallMessageHandler(previous_);
        texts().clear();
    }
    static int count(const QString& part)
    {
        return int(std::count_if(texts().begin(), texts().end(),
                                 [&](const QString& text) { return text.contains(part); }));
    }
    static const QStringList& all() { return texts(); }

private:
    static QStringList& texts()
    {
        static QStringList list;
        return list;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        texts() << text;
        if (previous_) {
            previous_(type, context, text);
        }
    }
    static inline QtMessageHandler previous_ = nullptr;
};

void setCamera(const QVariantMap& camera)
{
    QVariantMap cameras;
    if (!camera.isEmpty()) {
        cameras.insert(CAMERA_IP, camera);
    }
    DeviceInfo::instance()->setCamerasData(cameras);
}

} // namespace

class PtzCameraControlTest : public QObject
{
    Q_OBJECT

    ClientTestEnvironment env;
    std::vector<SentCommand> sent;

    // A control of CAMERA_IP whose first sync is recorded and forgotten, its
    // request window closed again.
    std::unique_ptr<PtzCameraControl> control()
    {
        auto made = std::make_unique<PtzCameraControl>();
        made->setIp(CAMERA_IP);
        sent.clear();
        made->stopRequestTimer();
        return made;
    }

private Q_SLOTS:
    void init()
    {
        sent.clear();
        PtzCameraControl::setCommandSender(
            [this](const std::stringstream& text, JsonReplyFunc reply) {
                const QJsonObject command =
                    QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
                const QJsonObject inner = command.value("command").toObject();
                sent.push_back({inner.value("id").toString(), inner.value("params").toObject(),
                                std::move(reply)});
            });
        setCamera({});
    }

    void cleanup() { PtzCameraControl::setCommandSender({}); }

    void foldAngle_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("folded");
        QTest::newRow("mirrored above 180") << 190.0 << -10.0;
        QTest::newRow("359") << 359.0 << -179.0;
        QTest::newRow("one turn") << 360.0 << 0.0;
        QTest::newRow("one and a half turns") << 540.0 << 180.0;
        QTest::newRow("fraction above 180") << 180.7 << -0.7;
        QTest::newRow("negative within a turn stays") << -200.0 << -200.0;
        QTest::newRow("negative loses whole turns") << -400.0 << -40.0;
        QTest::newRow("inside the range") << 45.5 << 45.5;
    }

    void foldAngle()
    {
        QFETCH(double, angle);
        QFETCH(double, folded);
        QVERIFY2(std::abs(PtzCameraControl::foldAngle(angle) - folded) < 1e-9,
                 qPrintable(QString::number(PtzCameraControl::foldAngle(angle))));
    }

    void foldAngleOfNonFiniteValues()
    {
        QVERIFY(std::isnan(PtzCameraControl::foldAngle(std::numeric_limits<double>::quiet_NaN())));
        QVERIFY(std::isinf(PtzCameraControl::foldAngle(std::numeric_limits<double>::infinity())));
    }

    void throttle()
    {
        auto c = control();
        MessageLog log;
        c->panIncrement(5);
        c->panIncrement(5);
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0].id, QString("relativeMoveCamera"));
        QCOMPARE(sent[0].params.value("ip").toString(), CAMERA_IP);
        QCOMPARE(sent[0].ptz(), (QVector<double>{5, 0, 0}));
        QCOMPARE(MessageLog::count(THROTTLED), 1);
        QCOMPARE(c->pan(), 10.0); // both stored, without a signal

        c->gotoCameraHomePos(); // inside the window: nothing, silently
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(MessageLog::count(THROTTLED), 1);

        c->stopRequestTimer();
        c->gotoCameraHomePos();
        QCOMPARE(sent.size(), std::size_t(2));
        QCOMPARE(sent[1].id, QString("gotoCameraHomePos"));
        QVERIFY(c->requestTimer().isActive());
        QCOMPARE(c->requestTimer().interval(), PtzCameraControl::REQUEST_INTERVAL_MS);
    }

    // Each request alone, from a stored position: what leaves and what is
    // stored afterwards.
    void requests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<double>("before"); // the stored pan, tilt and zoom
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QVector<double>>("ptz");
        QTest::addColumn<QVector<double>>("stored");
        using V = QVector<double>;
        QTest::newRow("pan increment below -180 moves absolutely")
            << "panIncrement" << -170.0 << -15.0 << "absoluteMoveCamera" << V{-185, 0, 0}
            << V{-185, 0, 0};
        QTest::newRow("pan increment past 180 moves relatively, stores folded")
            << "panIncrement" << 170.0 << 15.0 << "relativeMoveCamera" << V{15, 0, 0}
            << V{-5, 0, 0};
        QTest::newRow("tilt increment")
            << "tiltIncrement" << 0.0 << 10.0 << "relativeMoveCamera" << V{0, 10, 0} << V{0, 10, 0};
        QTest::newRow("zoom increment clamped at 0")
            << "zoomIncrement" << 0.2 << -0.5 << "relativeMoveCamera" << V{0, 0, -0.5}
            << V{0, 0, 0};
        QTest::newRow("zoom increment clamped at 1")
            << "zoomIncrement" << 0.8 << 0.5 << "relativeMoveCamera" << V{0, 0, 0.5} << V{0, 0, 1};
        QTest::newRow("pan write")
            << "pan" << 10.0 << 20.0 << "absoluteMoveCamera" << V{20, 0, 0} << V{20, 0, 0};
        QTest::newRow("pan write folded")
            << "pan" << 0.0 << 190.0 << "absoluteMoveCamera" << V{-10, 0, 0} << V{-10, 0, 0};
        QTest::newRow("tilt write")
            << "tilt" << 10.0 << 20.0 << "absoluteMoveCamera" << V{0, 20, 0} << V{0, 20, 0};
        QTest::newRow("zoom write")
            << "zoom" << 0.25 << 0.75 << "relativeMoveCamera" << V{0, 0, 0.5} << V{0, 0, 0.75};
    }

    void requests()
    {
        QFETCH(QString, request);
        QFETCH(double, before);
        QFETCH(double, value);
        QFETCH(QString, id);
        QFETCH(QVector<double>, ptz);
        QFETCH(QVector<double>, stored);
        auto c = control();
        if (request.startsWith("pan")) {
            c->panIncrement(before);
        } else if (request.startsWith("tilt")) {
            c->tiltIncrement(before);
        } else {
            c->zoomIncrement(before);
        }
        sent.clear();
        c->stopRequestTimer();
        QSignalSpy panChanged(c.get(), &PtzCameraControl::panChanged);
        QSignalSpy tiltChanged(c.get(), &PtzCameraControl::tiltChanged);
        QSignalSpy zoomChanged(c.get(), &PtzCameraControl::zoomChanged);
        if (request.endsWith("Increment")) {
            QMetaObject::invokeMethod(c.get(), qPrintable(request), Q_ARG(double, value));
            QCOMPARE(panChanged.count() + tiltChanged.count() + zoomChanged.count(), 0);
        } else {
            QVERIFY(c->setProperty(qPrintable(request), value));
            QSignalSpy& spy =
                request == "pan" ? panChanged : (request == "tilt" ? tiltChanged : zoomChanged);
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toDouble(), c->property(qPrintable(request)).toDouble());
        }
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0].id, id);
        QCOMPARE(sent[0].ptz(), ptz);
        QCOMPARE((QVector<double>{c->pan(), c->tilt(), c->zoom()}), stored);
    }

    void clickOn()
    {
        auto c = control();
        c->clickOn(640, 0, 640, 360);
        c->stopRequestTimer();
        c->clickOn(320, 180, 640, 360);
        QCOMPARE(sent.size(), std::size_t(2));
        QCOMPARE(sent[0].ptz(), (QVector<double>{19.098593171027442, 19.098593171027442, 0}));
        QCOMPARE(sent[1].ptz(), (QVector<double>{0, 0, 0}));
        QCOMPARE(c->pan(), 0.0);
        QCOMPARE(c->tilt(), 0.0);
    }

    void reverseFlagsOnRelativeMovesOnly()
    {
        setCamera({{"ip", CAMERA_IP},
                   {"camera_model", "ACME"},
                   {"custom", R"({"reverse_rel_pan": true, "reverse_rel_tilt": true})"}});
        auto c = control();
        c->evaluateVideoUrl();
        QVERIFY(c->reversePan());
        QVERIFY(c->reverseTilt());
        c->panIncrement(5);
        c->stopRequestTimer();
        c->tiltIncrement(3);
        c->stopRequestTimer();
        c->setPan(20);
        QCOMPARE(sent.size(), std::size_t(3));
        QCOMPARE(sent[0].ptz(), (QVector<double>{-5, 0, 0}));
        QCOMPARE(sent[1].ptz(), (QVector<double>{0, -3, 0}));
        QCOMPARE(sent[2].id, QString("absoluteMoveCamera"));
        QCOMPARE(sent[2].ptz(), (QVector<double>{20, 3, 0}));
    }

    // Each flag turns the moves of its own axis only.
    void reversalPerAxis_data()
    {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<double>("pan");  // the sign a relative pan is sent with
        QTest::addColumn<double>("tilt"); // and a relative tilt
        QTest::newRow("neither") << "{}" << 1.0 << 1.0;
        QTest::newRow("pan only") << R"({"reverse_rel_pan": true})" << -1.0 << 1.0;
        QTest::newRow("tilt only") << R"({"reverse_rel_tilt": true})" << 1.0 << -1.0;
        QTest::newRow("pan, tilt said false")
            << R"({"reverse_rel_pan": true, "reverse_rel_tilt": false})" << -1.0 << 1.0;
        QTest::newRow("both") << R"({"reverse_rel_pan": true, "reverse_rel_tilt": true})" << -1.0
                              << -1.0;
    }

    void reversalPerAxis()
    {
        QFETCH(QString, custom);
        QFETCH(double, pan);
        QFETCH(double, tilt);
        setCamera({{"ip", CAMERA_IP}, {"camera_model", "ACME"}, {"custom", custom}});
        auto c = control();
        c->evaluateVideoUrl();
        QCOMPARE(c->reversePan(), pan < 0);
        QCOMPARE(c->reverseTilt(), tilt < 0);
        // A click at the top right corner moves both axes in one request.
        c->clickOn(640, 0, 640, 360);
        c->stopRequestTimer();
        c->panIncrement(5);
        c->stopRequestTimer();
        c->tiltIncrement(3);
        const double corner = 19.098593171027442;
        QCOMPARE(sent.size(), std::size_t(3));
        QCOMPARE(sent[0].ptz(), (QVector<double>{pan * corner, tilt * corner, 0}));
        QCOMPARE(sent[1].ptz(), (QVector<double>{pan * 5, 0, 0}));
        QCOMPARE(sent[2].ptz(), (QVector<double>{0, tilt * 3, 0}));
    }

    void ipWrites()
    {
        PtzCameraControl c;
        QSignalSpy ipChanged(&c, &PtzCameraControl::ipChanged);
        c.setIp(QString());
        QCOMPARE(ipChanged.count(), 0);
        QVERIFY(sent.empty());
        c.sync(); // no address: nothing
        QVERIFY(sent.empty());

        // No entry for the address: stored and synced, but never fed.
        c.setIp(CAMERA_IP);
        QCOMPARE(ipChanged.count(), 1);
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent[0].id, QString("relativeMoveCamera"));
        QCOMPARE(sent[0].ptz(), (QVector<double>{0, 0, 0}));
        QSignalSpy ptzChanged(&c, &PtzCameraControl::ptzChanged);
        DeviceInfoUpdateEntry entry;
        entry.setIp(CAMERA_IP);
        DeviceInfo::instance()->updatePtzState(CAMERA_IP, R"({"ptz_state": {"pan": 30}})");
        QCOMPARE(ptzChanged.count(), 0);

        // With an entry: the newest entry's reports reach the control.
        PtzCameraControl fed;
        fed.setIp(CAMERA_IP);
        QSignalSpy panChanged(&fed, &PtzCameraControl::panChanged);
        DeviceInfo::instance()->updatePtzState(CAMERA_IP, R"({"ptz_state": {"pan": 30}})");
        QCOMPARE(panChanged.count(), 1);
        QCOMPARE(fed.pan(), 30.0);
    }

    void cameraReports_data()
    {
        QTest::addColumn<QVector<double>>("increments"); // pan, tilt, zoom before the reports
        QTest::addColumn<QList<QVector<double>>>("reports");
        QTest::addColumn<QVector<int>>("signals"); // of the last report: pan, tilt, zoom, ptz
        using V = QVector<double>;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("mirrored pan equals the stored one")
            << V{-10, 10, 0} << QList<V>{{190, 10, 0.5}} << QVector<int>{0, 0, 1, 1};
        QTest::newRow("NaN counts as a change")
            << V{0, 0, 0} << QList<V>{{nan, 0, 0}} << QVector<int>{1, 0, 0, 1};
        QTest::newRow("the requested position reported")
            << V{5, 0, 0} << QList<V>{{5, 0, 0}} << QVector<int>{0, 0, 0, 1};
        QTest::newRow("the same report again")
            << V{5, 0, 0} << QList<V>{{5, 0, 0}, {5, 0, 0}} << QVector<int>{0, 0, 0, 0};
        QTest::newRow("another report")
            << V{5, 0, 0} << QList<V>{{5, 0, 0}, {7, 1, 0.5}} << QVector<int>{1, 1, 1, 1};
    }

    void cameraReports()
    {
        QFETCH(QVector<double>, increments);
        QFETCH(QList<QVector<double>>, reports);
        QFETCH(QVector<int>, signals);
        DeviceInfoUpdateEntry entry;
        entry.setIp(CAMERA_IP);
        auto c = control();
        c->panIncrement(increments[0]);
        c->stopRequestTimer();
        c->tiltIncrement(increments[1]);
        c->stopRequestTimer();
        c->zoomIncrement(increments[2]);
        QSignalSpy pan(c.get(), &PtzCameraControl::panChanged);
        QSignalSpy tilt(c.get(), &PtzCameraControl::tiltChanged);
        QSignalSpy zoom(c.get(), &PtzCameraControl::zoomChanged);
        QSignalSpy ptz(c.get(), &PtzCameraControl::ptzChanged);
        for (const QVector<double>& report : reports) {
            pan.clear();
            tilt.clear();
            zoom.clear();
            ptz.clear();
            Q_EMIT entry.ptzUpdate(report[0], report[1], report[2]);
        }
        QCOMPARE((QVector<int>{pan.count(), tilt.count(), zoom.count(), ptz.count()}), signals);
    }

    void videoUrl()
    {
        DeviceInfo::instance()->acceptCameraModels(
            "{\"result\": {\"ACME\": {\"video_stream_url\": \"rtsp://%ip:554/live\"}}}");
        setCamera({{"ip", CAMERA_IP},
                   {"camera_model", "ACME"},
                   {"custom", R"({"reverse_rel_pan": true, "reverse_rel_tilt": "yes"})"}});
        auto c = control();
        c->setUsername("op");
        QSignalSpy urlChanged(c.get(), &PtzCameraControl::videoUrlChanged);
        QSignalSpy passwordChanged(c.get(), &PtzCameraControl::passwordChanged);
        MessageLog log;
        c->setPassword("s3cret@x");
        const QString url = "rtsp://op:s3cret%40x@10.0.0.7:554/live";
        QCOMPARE(c->videoUrl(), url);
        QCOMPARE(urlChanged.count(), 1);
        QCOMPARE(passwordChanged.count(), 1);
        QCOMPARE(passwordChanged.at(0).at(0).toString(), QString());
        QCOMPARE(c->property("password").toString(), QString());
        QVERIFY(c->reversePan());
        QVERIFY(!c->reverseTilt()); // not a bool
        QCOMPARE(MessageLog::count("VIDEO URL:"), 1);
        QCOMPARE(MessageLog::count("s3cret"), 0);
        // Nor where the template puts the password elsewhere.
        DeviceInfo::instance()->acceptCameraModels(
            "{\"result\": {\"ACME\": {\"video_stream_url\": \"rtsp://%ip/live?auth=%pwd\"}}}");
        QCOMPARE(c->evaluateVideoUrl(), QString("rtsp://10.0.0.7/live?auth=s3cret%40x"));
        QCOMPARE(MessageLog::count("VIDEO URL:"), 2);
        QCOMPARE(MessageLog::count("s3cret"), 0);
        QCOMPARE(urlChanged.count(), 2);
        DeviceInfo::instance()->acceptCameraModels(
            "{\"result\": {\"ACME\": {\"video_stream_url\": \"rtsp://%ip:554/live\"}}}");
        QCOMPARE(c->evaluateVideoUrl(), url);

        // Without a model, then without data: the URL and flags stay.
        setCamera({{"ip", CAMERA_IP}, {"custom", "{}"}});
        QTest::ignoreMessage(QtWarningMsg,
                             "No data cached for camera IP: \"10.0.0.7\"  - no camera model");
        QCOMPARE(c->evaluateVideoUrl(), QString());
        setCamera({});
        QTest::ignoreMessage(QtWarningMsg, "No data cached for camera IP: \"10.0.0.7\"");
        QCOMPARE(c->evaluateVideoUrl(), QString());
        QCOMPARE(c->videoUrl(), url);
        QVERIFY(c->reversePan());
        QCOMPARE(urlChanged.count(), 3);
    }

    void syncAfterReplies_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("interval"); // 0: no sync scheduled
        QTest::newRow("relative, answered") << "relative" << false << 5000;
        QTest::newRow("relative, failed") << "relative" << true << 0;
        QTest::newRow("absolute, answered") << "absolute" << false << 800;
        QTest::newRow("absolute, failed") << "absolute" << true << 800;
        QTest::newRow("home, failed") << "home" << true << 800;
        QTest::newRow("sync") << "sync" << false << 0;
    }

    void syncAfterReplies()
    {
        QFETCH(QString, request);
        QFETCH(bool, error);
        QFETCH(int, interval);
        auto c = control();
        if (request == "relative") {
            c->tiltIncrement(1);
        } else if (request == "absolute") {
            c->setTilt(1);
        } else if (request == "home") {
            c->gotoCameraHomePos();
        } else {
            c->sync();
        }
        QCOMPARE(sent.size(), std::size_t(1));
        sent[0].reply("{}", error);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(c->syncTimer().isActive(), interval != 0);
        if (interval != 0) {
            QCOMPARE(c->syncTimer().interval(), interval);
        }
    }

    void lastDelayedSyncWins()
    {
        auto c = control();
        c->syncDelayedLong();
        c->syncDelayed();
        QCOMPARE(c->syncTimer().interval(), PtzCameraControl::SYNC_DELAY_MS);
        c->syncDelayedLong();
        QCOMPARE(c->syncTimer().interval(), PtzCameraControl::SYNC_DELAY_LONG_MS);
    }

    // The window closed while the command was out: the late reply, on a
    // thread of its own, reaches nothing.
    void replyAfterTheControlIsGone()
    {
        auto c = control();
        c->setTilt(1);
        QCOMPARE(sent.size(), std::size_t(1));
        JsonReplyFunc reply = sent[0].reply;
        c.reset();
        std::thread late([reply] { reply("{\"reply\":\"OK\"}", false); });
        late.join();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // No connection made, so no command client: the request ends like a
    // dropped one.
    void noWayToTheServer()
    {
        PtzCameraControl::setCommandSender({});
        MessageLog log;
        PtzCameraControl c;
        c.setIp(CAMERA_IP);
        c.stopRequestTimer();
        c.panIncrement(5);
        QCOMPARE(MessageLog::count("not sent: no server connection"), 2);
        QCOMPARE(c.pan(), 5.0);
        QVERIFY(!c.syncTimer().isActive());
    }
};

#define main tavrix_qtest_PtzCameraControlTest
QTEST_GUILESS_MAIN(PtzCameraControlTest)
#undef main
#include "PtzCameraControlTest.moc"
