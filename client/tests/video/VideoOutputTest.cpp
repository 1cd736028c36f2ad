// The video output against a loopback RTSP camera: its states on the way to
// playing, a red picture arriving red through the hand-over and paint, a
// restart by the same URL, a refused password reported as such. The camera's
// password holds "@", ":" and "/", percent-encoded into the URL as the client
// builds it, so every playing case also plays such a password. Each output
// waits as long as the camera takes to open and send (endlessLimits): the
// client's own limits are VideoFailureTest's.
#include "SimCamera.h"
#include "StateLog.h"

#include "video/QmlVideoOutput.h"
#include "video/QmlVideoSurface.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using korvanta::video::QmlVideoOutput;
using korvanta::video::QmlVideoSurface;

namespace {

const QString USER = QStringLiteral("operator");
const QString PASSWORD = QStringLiteral("p@ss:w/rd");
// Opening an RTSP stream in a sanitizer build on a loaded machine.
constexpr int PLAY_TIMEOUT_MS = 30000;

// What surface paints over a black item-sized canvas.
QImage painted(QmlVideoSurface& surface)
{
    QImage canvas(surface.size().toSize(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    surface.paint(&painter);
    return canvas;
}

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

} // namespace

class VideoOutputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        camera_ = std::make_unique<SimCamera>(
            QStringList{"--port", "0", "--user", USER, "--password", PASSWORD, "--pattern", "red"});
        url_ = camera_->waitForUrl();
        QVERIFY2(url_.isValid(), "the camera did not come up");
    }

    void cleanupTestCase() { camera_.reset(); }

    // A surface painted before the first frame keeps the item's size as its
    // drawing size (frames are stretched); one painted first after a frame
    // keeps the frame's aspect ratio; a resize works the size out again.
    void playsRedThroughOpeningBuffering()
    {
        QmlVideoOutput output;
        output.setCaptureOptions(endlessLimits());
        StateLog log(output);
        QmlVideoSurface early;
        QmlVideoSurface late;
        for (QmlVideoSurface* surface : {&early, &late}) {
            surface->setSize(QSizeF(100, 100));
            surface->setSource(&output);
        }
        painted(early);

        output.start(withCredentials(url_, USER, PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QCOMPARE(log.take(4), (States{QmlVideoOutput::Stopped, QmlVideoOutput::Opening,
                                      QmlVideoOutput::Buffering, QmlVideoOutput::Playing}));

        QTRY_VERIFY_WITH_TIMEOUT(isRed(painted(early).pixel(50, 20)), PLAY_TIMEOUT_MS);
        QVERIFY(isRed(painted(early).pixel(50, 90)));
        // 640 x 360 into 100 x 100: 100 x 56 from the top.
        QVERIFY(isRed(painted(late).pixel(50, 20)));
        QVERIFY(!isRed(painted(late).pixel(50, 90)));
        early.setSize(QSizeF(100, 101));
        QVERIFY(!isRed(painted(early).pixel(50, 90)));
        QVERIFY(isRed(painted(early).pixel(50, 20)));
        QCOMPARE(log.take(), States{});
    }

    void sameUrlRestarts()
    {
        QmlVideoOutput output;
        output.setCaptureOptions(endlessLimits());
        const QString url = withCredentials(url_, USER, PASSWORD);
        StateLog log(output);
        output.setVideoUrl(url);
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QVERIFY(log.skipThrough(QmlVideoOutput::Playing));

        QSignalSpy urlChanged(&output, &QmlVideoOutput::videoUrlChanged);
        output.setVideoUrl(url);
        QCOMPARE(urlChanged.count(), 1);
        QCOMPARE(urlChanged.at(0).at(0).toString(), url);
        QCOMPARE(log.take(), (States{QmlVideoOutput::Stopped, QmlVideoOutput::Opening}));
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
    }

    void emptyUrlStops()
    {
        QmlVideoOutput output;
        output.setCaptureOptions(endlessLimits());
        output.start(withCredentials(url_, USER, PASSWORD));
        StateLog log(output);
        QSignalSpy urlChanged(&output, &QmlVideoOutput::videoUrlChanged);
        output.start(QString());
        QCOMPARE(urlChanged.count(), 1);
        QCOMPARE(output.videoUrl(), QString());
        QCOMPARE(log.take(), States{QmlVideoOutput::Stopped});
    }

    // From a playing stream to a password the camera refuses: the output
    // says why, tries again after its back-off and reports nothing more,
    // nor does the run it stopped report the frames it was decoding.
    void wrongPasswordSaysSo()
    {
        QmlVideoOutput output;
        output.setCaptureOptions(endlessLimits());
        StateLog log(output);
        output.start(withCredentials(url_, USER, PASSWORD));
        QTRY_COMPARE_WITH_TIMEOUT(output.state(), QmlVideoOutput::Playing, PLAY_TIMEOUT_MS);
        QVERIFY(log.skipThrough(QmlVideoOutput::Playing));

        const int before = camera_->clients();
        output.start(withCredentials(url_, USER, QStringLiteral("wrong")));
        QTRY_VERIFY_WITH_TIMEOUT(camera_->clients() >= before + 2, PLAY_TIMEOUT_MS);
        QCOMPARE(output.state(), QmlVideoOutput::Error);
        QVERIFY2(output.errorString().contains(QStringLiteral("401")),
                 qPrintable(output.errorString()));
        output.stop();
        QCOMPARE(log.take(4), (States{QmlVideoOutput::Stopped, QmlVideoOutput::Opening,
                                      QmlVideoOutput::Error, QmlVideoOutput::Stopped}));
    }

private:
    std::unique_ptr<SimCamera> camera_;
    QUrl url_;
};

#define main tavrix_qtest_VideoOutputTest
QTEST_MAIN(VideoOutputTest)
#undef main
#include "VideoOutputTest.moc"
