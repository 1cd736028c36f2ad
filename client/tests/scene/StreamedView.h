#pragma once

// The 3-D view in its window with the real server context, its data stream
// coming from the test and the track list kept up to date: what the tests of
// the view drawing a stream start from.

#include "VisualizerHost.h"

#include "ClientTestEnvironment.h"
#include "SceneTestSupport.h"

#include "scene/DrawOnDemand.h"
#include "server_context/PointcloudContext.h"
#include "server_context/TavrixPointcloudContext.h"

#include <sim_stream/FrameEncoder.h>

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <string>

namespace scene_test {

// The other end of the context's data stream: a loopback listener that the
// context connects to, written with the simulated server's frame encoder.
class StreamPeer
{
public:
    // Connects the context's data stream here and sends a first, empty object
    // list, whose block starts the view's cloud afresh: what a test sends
    // comes after it. Fails the calling test function on any step.
    void connect(TavrixPointcloudContext& context)
    {
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
        context.connectToTcpDataServer(QStringLiteral("127.0.0.1"), server_.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(server_.hasPendingConnections(), 20000);
        stream_ = server_.nextPendingConnection();
        QSignalSpy connected(&context, &PointcloudContext::dataConnected);
        send(tavrix_sim::FrameEncoder::trackableMessage(tavrix_sim::SimTrackableList()));
        QTRY_VERIFY_WITH_TIMEOUT(connected.count() == 1, 20000);
    }

    // Cuts the connection at this end, as a fault of the network would, and
    // takes the one the context makes again; nothing is sent on it yet.
    // Fails the calling test function on any step.
    void cutAndTakeBack()
    {
        stream_->abort();
        stream_->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(server_.hasPendingConnections(), 20000);
        stream_ = server_.nextPendingConnection();
    }

    // A frame is cut when the next one begins: a message reaches the view
    // with the next send.
    void send(const std::string& message)
    {
        const std::string frame = encoder_.plainFrame(message);
        stream_->write(frame.data(), qint64(frame.size()));
        stream_->flush();
    }

private:
    QTcpServer server_;
    QTcpSocket* stream_ = nullptr;
    const tavrix_sim::FrameEncoder encoder_{1};
};

// A test class derives from it beside QObject and starts and stops the view
// in its initTestCase and cleanupTestCase.
struct StreamedView
{
    std::unique_ptr<ClientTestEnvironment> environment;
    std::unique_ptr<QQmlEngine> engine;
    visualizer_test::VisualizerHost host;
    DrawOnDemand* frames = nullptr;
    StreamPeer peer;

    // Until the view, connected, has settled. Fails the calling test
    // function on any step.
    void startView()
    {
        environment = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment->isValid());
        engine = std::make_unique<QQmlEngine>();
        QVERIFY(host.start(*engine));
        frames = drawOnDemandOf(*host.window);
        QVERIFY(frames);
        QVERIFY(host.root->setProperty("updateTrackableIds", true));
        peer.connect(*host.context);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(frames->settled(), 20000);
    }

    void stopView()
    {
        host.context->disconnectFromDataServer();
        host.stop();
    }
};

} // namespace scene_test
