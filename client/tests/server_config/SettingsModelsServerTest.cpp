// The two settings models against the simulated server's demonstration
// site, through a real command client: the document read, edited and written
// back, the simplified list and its replies across threads and lifetimes.
#include "ClientHarness.h"

#include "server_config/SettingsModel.h"
#include "server_config/SimplifiedSettingsModel.h"
#include "sim_server/SimDemoState.h"

#include <boost/property_tree/json_parser.hpp>

#include <QAbstractItemModelTester>
#include <QThread>
#include <QtTest>

#include <sstream>

using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pt = boost::property_tree;

namespace {

// The demo site's document as the client reads it.
QString readDocument(ClientHarness& h)
{
    // The log keeps earlier entries, so the count taken before the call tells this reply from an
    // older one; editRoundTrip reads twice and waits for the second.
    const int before = h.log.count("getJsonSettingsCompleted");
    h.client->getJsonSettings("");
    // When no reply comes the text is empty, which gives a model no setting to find.
    if (!h.waitUntil([&] { return h.log.count("getJsonSettingsCompleted") == before + 1; })) {
        return QString();
    }
    return h.log.named("getJsonSettingsCompleted").last().args.value(0).toString();
}

// True only when the server has answered this write and the first argument of that answer is true.
// The wait stands first in the condition, so an older answer is not read after a timeout.
bool writeDocument(ClientHarness& h, const QString& text)
{
    const int before = h.log.count("setJsonSettingsCompleted");
    h.client->setJsonSettings(text);
    return h.waitUntil([&] { return h.log.count("setJsonSettingsCompleted") == before + 1; }) &&
           h.log.named("setJsonSettingsCompleted").last().args.value(0).toBool();
}

// Group and name alone are ambiguous: "Tracking" has an "enabled" at level 1 and another, nested
// one at level 2. Gives -1 when no row matches all three.
int rowOf(const QAbstractItemModel& model, const QString& group, const QString& name, int level)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(SettingsModel::GroupRole) == group &&
            index.data(SettingsModel::NameRole) == name &&
            index.data(SettingsModel::LevelRole).toInt() == level) {
            return row;
        }
    }
    return -1;
}

// Looks a row up by the name shown to the operator, because two of the demo rows share the key
// "enabled". Gives -1 when there is none.
int simplifiedRowNamed(const SimplifiedSettingsModel& model, const QString& displayName)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data(SimplifiedSettingsModel::NameRole) == displayName) {
            return row;
        }
    }
    return -1;
}

// One line of JSON for a whole tree. Members are written in their stored order, so two texts are
// equal only if order, names and values all agree.
std::string treeText(const pt::ptree& tree)
{
    std::ostringstream out;
    pt::write_json(out, tree, false);
    return out.str();
}

} // namespace

// Each test builds its own harness and fills its own simulated server, so an edit in one does not
// show in the next.
class SettingsModelsServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { ClientHarness::sink().take(); }

    // Read, one edit, written back: the server keeps the setting object's
    // other members and answers the next read with the new value.
    void editRoundTrip()
    {
        ClientHarness h;
        // The settings are filled in before the client connects, so its first read already finds
        // them.
        h.sim.update([](auto& state) { korvanta::tavrix::sim::fillDemoState(state); });
        QVERIFY(h.connectToSim());
        SettingsModel model;
        // Checks the rules of Qt's item models on every change signal and fails the test when one
        // is broken.
        QAbstractItemModelTester tester(&model);
        model.setJsonData(readDocument(h));
        const int row = rowOf(model, "Tracking", "MaxObjects", 1);
        QVERIFY(row >= 0);
        QCOMPARE(model.index(row).data(SettingsModel::ValueRole), QVariant(200));
        // The range at the end of the tooltip agrees with the setting's "min" and "max", which are
        // checked on the server below.
        QCOMPARE(model.index(row).data(SettingsModel::TooltipRole).toString(),
                 QString("Largest number of objects tracked at once. Further objects are left "
                         "untracked until a tracked one is lost. Range values: 1 - 1000"));
        QVERIFY(model.setData(model.index(row), 150, SettingsModel::ValueRole));
        QVERIFY(writeDocument(h, model.stringifyChanges()));
        // Reached only after the server has confirmed the write, because a failed QVERIFY leaves
        // the test.
        model.acceptChanges();

        const pt::ptree settings = h.sim.snapshot().settings;
        // The tree holds values as text, so the integer 150 set in the model is compared as "150".
        // Type, min and max were not edited and must survive the write.
        QCOMPARE(settings.get<std::string>("Tracking.MaxObjects.value"), std::string("150"));
        QCOMPARE(settings.get<std::string>("Tracking.MaxObjects.type"), std::string("int"));
        QCOMPARE(settings.get<std::string>("Tracking.MaxObjects.min"), std::string("1"));
        QCOMPARE(settings.get<std::string>("Tracking.MaxObjects.max"), std::string("1000"));

        model.setJsonData(readDocument(h));
        // The row is looked up again, since the new document has rebuilt the rows.
        QCOMPARE(
            model.index(rowOf(model, "Tracking", "MaxObjects", 1)).data(SettingsModel::ValueRole),
            QVariant(150));
        QVERIFY(!model.changesPending());
    }

    // The demo site's basic settings, built on the GUI thread; an edit of
    // "Tracking"."enabled" reaches that row of the full model, beside the
    // nested "Filter"."enabled" that sorts first, and only it changes on
    // the server.
    void simplifiedEditsReachTheRightSetting()
    {
        ClientHarness h;
        h.sim.update([](auto& state) { korvanta::tavrix::sim::fillDemoState(state); });
        QVERIFY(h.connectToSim());
        const QString document = readDocument(h);
        SettingsModel full;
        SimplifiedSettingsModel basic;
        QAbstractItemModelTester tester(&basic);
        // Both models live on this thread, so the slot runs inside basic.setData() and the full
        // model can be checked right after it without waiting.
        connect(&basic, &SimplifiedSettingsModel::simplifiedSettingDataChanged, &full,
                &SettingsModel::onSimplifiedSettingsDataChanged);
        QThread* builtOn = nullptr;
        // Direct: the thread that resets the model, not the receiver's.
        connect(
            &basic, &QAbstractItemModel::modelReset, this,
            [&] { builtOn = QThread::currentThread(); }, Qt::DirectConnection);
        // Both models get the same text, so a path reported by the basic model names a setting
        // that the full model has.
        full.setJsonData(document);
        basic.setJsonData(document);
        // The full model has its rows at once, while those of the basic model come with the
        // server's reply.
        QVERIFY(h.waitUntil([&] { return basic.rowCount() > 0; }));
        // Each reset overwrites the pointer, so this compares the thread of the latest one.
        QCOMPARE(builtOn, QThread::currentThread());
        QStringList names;
        for (int row = 0; row < basic.rowCount(); ++row) {
            names.append(basic.index(row).data(SimplifiedSettingsModel::KeyRole).toString() + "|" +
                         basic.index(row).data(SimplifiedSettingsModel::NameRole).toString() + "|" +
                         basic.index(row).data(SimplifiedSettingsModel::TooltipRole).toString());
        }
        // The order of the rows is checked too. Both "enabled" rows have the same key and differ
        // only in name and tooltip.
        QCOMPARE(names, (QStringList{
                            "FrameRate|Frame rate|Frames per second the server publishes.",
                            "enabled|Tracking|Follow the detected objects.",
                            "enabled|Track smoothing|Smooth the tracks with the motion filter.",
                            "Height|Ground height|Height up to which a point is ground, in metres.",
                        }));

        // Taken before the edit, as the base of the tree expected after the write.
        const pt::ptree before = h.sim.snapshot().settings;
        const int tracking = simplifiedRowNamed(basic, "Tracking");
        QVERIFY(basic.setData(basic.index(tracking), false, SimplifiedSettingsModel::ValueRole));
        QCOMPARE(full.index(rowOf(full, "Tracking", "enabled", 1)).data(SettingsModel::ValueRole),
                 QVariant(false));
        // The nested setting at level 2 keeps its value; a match by group and name alone could
        // have changed it instead.
        QCOMPARE(full.index(rowOf(full, "Tracking", "enabled", 2)).data(SettingsModel::ValueRole),
                 QVariant(true));
        QVERIFY(full.changesPending());
        QVERIFY(writeDocument(h, full.stringifyChanges()));

        // The expected tree is the old one with a single value replaced, so comparing the whole
        // text also catches a change to any other setting.
        pt::ptree expected = before;
        expected.put("Tracking.enabled.value", "false");
        QCOMPARE(treeText(h.sim.snapshot().settings), treeText(expected));
        QCOMPARE(h.uiMessageLines(), QStringList());
    }

    // A model destroyed while its reply is on the way: the reply does
    // nothing (AddressSanitizer watches the model's memory).
    void replyAfterTheModelIsGone()
    {
        ClientHarness h;
        h.sim.update([](auto& state) { korvanta::tavrix::sim::fillDemoState(state); });
        QVERIFY(h.connectToSim());
        const QString document = readDocument(h);
        // The delay leaves time to delete the model between the request and its reply.
        SimFault slow;
        slow.delay = std::chrono::milliseconds(300);
        h.sim.setJsonFault("getSimplifiedSettings", slow);
        // On the heap, so that the test chooses the moment of destruction.
        auto* model = new SimplifiedSettingsModel();
        model->setJsonData(document);
        // The server must hold the request before the model goes; otherwise no reply would be on
        // its way.
        QVERIFY(h.waitUntil([&] { return h.sim.jsonCommands().size() == 1; }));
        delete model;
        QVERIFY(h.waitUntil([&] { return h.log.count("sendJsonMessageComplete") == 1; }));
        // The logged completion shows that the client has the reply; the extra time lets work
        // queued by it run as well.
        ClientHarness::settle(50);
        QCOMPARE(h.uiMessageLines(), QStringList());

        // A model that stays gets the rows of the same slow reply.
        SimplifiedSettingsModel kept;
        kept.setJsonData(document);
        // Four rows, as in the test above: the delayed reply is a usable one, so the silence after
        // the deletion does not come from a reply without content.
        QVERIFY(h.waitUntil([&] { return kept.rowCount() == 4; }));
    }
};

// The macro below defines main(); renaming it gives this test an entry function of its own, so
// several such files can be linked into one program. The guiless form creates a QCoreApplication
// and needs no display.
#define main tavrix_qtest_SettingsModelsServerTest
QTEST_GUILESS_MAIN(SettingsModelsServerTest)
#undef main
#include "SettingsModelsServerTest.moc"
