// The server context in a real window with Qt Quick's threaded render loop
// (run under Xvfb): results are taken on the render thread before frames,
// the next frame's preparation brings them in on the GUI thread (dataUpdated,
// the boxes), and the GUI thread follows each rendered frame with the
// tracked-object refresh.
#include "ContextTestAccess.h"

#include "security/HttpClient.h"
#include "stream/RawDataToCloudConverter.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

class ContextRenderWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takesBeforeFramesAndUpdatesAfterThem()
    {
        QTcpServer probe; // a port on which nothing listens, once closed
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 closed = probe.serverPort();
        probe.close();

        ContextInWindow scene;
        TavrixPointcloudContext& context = *scene.context;
        QCOMPARE(context.renderWindow(), &scene.window);
        QCOMPARE(context.rootEntity(), scene.root);
        context.connectToTcpDataServer("127.0.0.1", closed);
        QVERIFY(context.converter());

        QThread* gui = QThread::currentThread();
        QList<QThread*> updateThreads;
        connect(
            &context, &PointcloudContext::dataUpdated, this,
            [&] { updateThreads << QThread::currentThread(); }, Qt::DirectConnection);
        scene.window.resize(160, 120);
        scene.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));

        QTimer frames;
        connect(&frames, &QTimer::timeout, &scene.window, &QQuickWindow::update);
        frames.start(10);
        // Results arrive while frames are drawn: each is taken by the render
        // thread at the pace of the render buffer.
        for (int i = 0; i < 20; ++i) {
            context.converter()->pushTrackables(Trackables());
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(updateThreads.size() >= 5, 10000);
        frames.stop();
        QTest::qWait(100);

        for (QThread* thread : updateThreads)
            QCOMPARE(thread, gui);
        int takes = 0;
        bool prunedAfterATake = false;
        bool keptWithoutATake = false;
        bool lastWasTake = false;
        for (const RecordingRootEntity::Call& call : scene.root->takeCalls()) {
            if (call.name == "setTrackables") {
                ++takes;
                QVERIFY(call.thread != gui);
            } else if (call.name == "updateTrackableShapes") {
                // A take went into the frame being prepared.
                QCOMPARE(call.thread, gui);
                lastWasTake = true;
            } else if (call.name == "refreshTrackableIds") {
                QCOMPARE(call.thread, gui);
                if (lastWasTake)
                    prunedAfterATake = prunedAfterATake || !call.argument.toBool();
                else
                    keptWithoutATake = keptWithoutATake || call.argument.toBool();
                lastWasTake = false;
            }
        }
        QVERIFY(takes > 0);
        QVERIFY(prunedAfterATake);
        QVERIFY(keptWithoutATake);
    }
};

#define main tavrix_qtest_ContextRenderWindowTest
QTEST_MAIN(ContextRenderWindowTest)
#undef main
#include "ContextRenderWindowTest.moc"
