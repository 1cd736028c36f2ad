// Zones drawn in the scene reach the simulated server through the server
// context's command client, and the server's answer reaches the editor.
#include "ContextTestAccess.h"
#include "ContextTestStream.h"

#include "../scene/SceneObjects.h"
#include "security/HttpClient.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "zones/ZoneBackend.h"

#include <boost/uuid/uuid_io.hpp>

#include <QSignalSpy>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <QtTest>

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::sim::SimFault;
using tavrix_ui::ZoneBackend;

namespace {

} // namespace

class ContextZoneCommandsTest : public QObject
{
    Q_OBJECT

    korvanta::tavrix::sim::SimHttpSecurity http;
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};

    // The scene root's layers and camera, as the view declares them.
    static void giveSceneObjects(TavrixRootEntity& root) { scene_test::addSceneObjects(&root); }

    // Draws a square exclusion zone from (x, y), closes it (which sends it)
    // and returns its name.
    static QString drawSquare(TavrixRootEntity& root, float x, float y)
    {
        root.openTavrixZone(ZoneBackend::EXCLUSION);
        const QString name = ZoneBackend::instance()->name();
        for (const QPointF& p :
             {QPointF(x, y), QPointF(x + 4, y), QPointF(x + 4, y + 4), QPointF(x, y + 4)}) {
            root.addTavrixZonePoint(float(p.x()), float(p.y()));
        }
        root.closeTavrixZone();
        return name;
    }

    // On the GUI thread's event loop, where the context takes the server's
    // answers and pushes meanwhile.
    bool requested(const std::string& method, std::size_t count)
    {
        return QTest::qWaitFor([&] { return sim.requests(method).size() >= count; }, WAIT_MS);
    }

    static bool answered(QSignalSpy& spy, bool rejected)
    {
        return QTest::qWaitFor([&] { return spy.count() > 0; }, WAIT_MS) && spy.count() == 1 &&
               spy.at(0).at(0).toBool() == rejected;
    }

private Q_SLOTS:
    void initTestCase()
    {
        sim.start();
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());
        http.setSecured(false);
    }

    void cleanupTestCase()
    {
        http.stop();
        sim.stop();
    }

    // A case that failed with a refusal set leaves the server answering.
    void cleanup() { sim.clearFaults(); }

    // Add (accepted, then refused by the server), edit and removal each
    // arrive in the server's request log; each answer sets the editor's
    // zoneRejected.
    void drawnZonesReachTheServer()
    {
        ContextInWindow scene;
        RecordingRootEntity& root = *scene.root;
        giveSceneObjects(root);
        root.setServerContext(scene.context);
        QSignalSpy monitor(scene.context, &TavrixPointcloudContext::switchedToMonitorMode);
        // The initial monitor mode asks for the server's state, and its
        // answer shows the server's zones afresh, emptying the scene first
        // (on this live site it reports liveStarted before): draw only once
        // both have come. A zone drawn before would be gone from the scene.
        QSignalSpy stateAnswered(scene.context, &TavrixPointcloudContext::liveStarted);
        scene.context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "sim");
        QTRY_VERIFY_WITH_TIMEOUT(scene.context->isConnectedToCommands(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.isEmpty(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!stateAnswered.isEmpty(), WAIT_MS);
        QSignalSpy answers(&root, &TavrixPolygonEditor::zoneCancelled);

        const QString accepted = drawSquare(root, 0, 0);
        QVERIFY(requested("AddZone", 1));
        const std::string added = sim.requests("AddZone").at(0).message;
        QVERIFY2(added.find(accepted.toStdString()) != std::string::npos, added.c_str());
        QVERIFY(added.find("EXCLUSION") != std::string::npos);
        QVERIFY(answered(answers, false));
        QVERIFY(!root.zoneRejected());
        QVERIFY(sim.requests("EditZone").empty());

        SimFault refuse;
        refuse.resultFalse = true;
        sim.setFault("AddZone", refuse);
        answers.clear();
        drawSquare(root, 20, 20);
        QVERIFY(requested("AddZone", 2));
        QVERIFY(answered(answers, true));
        QVERIFY(root.zoneRejected());
        sim.clearFaults();

        // Reshaping the accepted zone (dragging its corner (4, 4)) edits it.
        answers.clear();
        root.selectTavrixZone(2, 2);
        QVERIFY(root.editedShape());
        const std::string uuid = boost::uuids::to_string(root.editedShape()->zoneUuid());
        root.selectTavrixZone(4, 4);
        QVERIFY(root.zoneOpenMode());
        root.updateTavrixZoneTailPoint(6, 5);
        root.addTavrixZonePoint(6, 5);
        root.closeTavrixZone();
        QVERIFY(requested("EditZone", 1));
        const std::string edited = sim.requests("EditZone").at(0).message;
        QVERIFY2(edited.find(uuid) != std::string::npos, edited.c_str());
        QCOMPARE(sim.requests("AddZone").size(), std::size_t(2));
        QVERIFY(answered(answers, false));

        // Picking the accepted zone and deleting it sends its uuid.
        answers.clear();
        root.selectTavrixZone(2, 2);
        QVERIFY(root.editedShape());
        QCOMPARE(boost::uuids::to_string(root.editedShape()->zoneUuid()), uuid);
        root.deleteTavrixZone();
        QVERIFY(requested("RemoveZone", 1));
        const std::string removed = sim.requests("RemoveZone").at(0).message;
        QVERIFY2(removed.find(uuid) != std::string::npos, removed.c_str());
        QVERIFY(answered(answers, false));
        QVERIFY(!root.zoneRejected());
    }

    // Without a server context nothing leaves, and the operator's edit is
    // still closed.
    void withoutAServerNothingLeaves()
    {
        TavrixRootEntity root;
        giveSceneObjects(root);
        sim.clearRequests();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not sent: no server connection"));
        drawSquare(root, 0, 0);
        QVERIFY(!root.zoneOpenMode());
        QVERIFY(root.zoneComplete());
        QTest::qWait(100);
        QVERIFY(sim.requests("AddZone").empty());
    }
};

#define main tavrix_qtest_ContextZoneCommandsTest
QTEST_MAIN(ContextZoneCommandsTest)
#undef main
#include "ContextZoneCommandsTest.moc"
