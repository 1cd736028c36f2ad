// Settings commands of TavrixClient against the simulated server: the
// requests as the server gets them, the reply text, the failures and the
// creation of sensor configurations.
#include "ClientHarness.h"
#include "TestMetaTypes.h"

#include "tavrix_service.pb.h"

#include <logging_manager/LoggingManager.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <google/protobuf/text_format.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;
namespace pt = boost::property_tree;
using Call = std::function<void(TavrixClient&)>;

namespace {

// A tree as text: key, "=value" when it has one, "{...}" for children.
QString describe(const pt::ptree& tree)
{
    // Calls itself for child nodes and keeps the tree's order, so the paths "a.b" and "c" below
    // "Settings" read "Settings{a{b};c}".
    QStringList parts;
    for (const auto& child : tree) {
        QString part = QString::fromStdString(child.first);
        // A value of a single space is not empty and is printed, which gives "Settings= " for a
        // read without paths. A node with both a value and children prints both.
        if (!child.second.data().empty()) {
            part += "=" + QString::fromStdString(child.second.data());
        }
        if (!child.second.empty()) {
            part += "{" + describe(child.second) + "}";
        }
        parts.append(part);
    }
    return parts.join(";");
}

// The last settings request the server got.
pb::SettingsRequest lastSettingsRequest(ClientHarness& h)
{
    const auto requests = h.sim.requests("Settings");
    pb::SettingsRequest request;
    // Without any request the default message is returned, so the caller's comparisons fail on its
    // fields instead of reading from an empty list.
    if (!requests.empty()) {
        // The simulator records messages in protobuf's text format, so the request is rebuilt from
        // that text before its fields can be compared.
        google::protobuf::TextFormat::ParseFromString(requests.back().message, &request);
    }
    return request;
}

QString requestTree(const pb::SettingsRequest& request)
{
    std::istringstream input(request.stream());
    pt::ptree tree;
    // The parser follows the format the client declared, so a stream that does not match its own
    // format field fails to parse. read_xml is called without the whitespace trimming flag, which
    // keeps a value of one space.
    if (request.format() == pb::XML_FORMAT) {
        pt::read_xml(input, tree);
    } else {
        pt::read_json(input, tree);
    }
    return describe(tree);
}

// Filters the harness's own log down to the signals of the settings commands, so that those of the
// connection do not disturb comparisons of the whole list. The template list's signal is named
// separately because "Settings" is not in its name.
QStringList completions(const ClientHarness& h)
{
    QStringList out;
    for (const QString& text : h.log.texts()) {
        if (text.contains("Settings") || text.startsWith("templateListChanged")) {
            out.append(text);
        }
    }
    return out;
}

} // namespace

// Commands reach the client in two ways: as public calls, and by slot name through
// QMetaObject::invokeMethod for the variants that take lists. The request tests look at what the
// server recorded, the others at completion signals, log lines and posted messages. Connection
// signals are filtered out by completions().
class TavrixClientSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    void init() { ClientHarness::sink().take(); }

    // What each request puts on the wire: the command, the format and the
    // text or tree. Rows with fewer values than paths send nothing.
    void requests_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("command"); // 0: nothing sent
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("stream"); // exact text, or the tree described
        // For rows that send a request this is the signal's name, which is counted. For rows that
        // send nothing it is the full text with arguments, which is compared.
        QTest::addColumn<QString>("answer"); // the completion signal
        // Only the pointer is captured and the call runs later, so the argument has to be a string
        // literal or something else that lives as long.
        const auto getText = [](const char* text) {
            return Call([text](TavrixClient& c) { c.getJsonSettings(text); });
        };
        // The lists are captured by value because the returned function runs after this one has
        // ended. "two" tells whether the slot takes a second list; an empty b cannot tell that,
        // since it is a valid argument in the row without values.
        const auto invoke = [](const char* slot, QStringList a, QStringList b = {},
                               bool two = false) {
            return Call([=](TavrixClient& c) {
                if (two) {
                    // The slot is found by its name and argument types at run time, and the queued
                    // connection makes it run on the client's own thread.
                    QMetaObject::invokeMethod(&c, slot, Qt::QueuedConnection, Q_ARG(QStringList, a),
                                              Q_ARG(QStringList, b));
                } else {
                    QMetaObject::invokeMethod(&c, slot, Qt::QueuedConnection,
                                              Q_ARG(QStringList, a));
                }
            });
        };
        // An empty read text is replaced by a quoted single space, so the request stays a JSON
        // object with a "Settings" value.
        QTest::newRow("read by empty text")
            << getText("") << int(pb::GET_COMMAND) << int(pb::JSON_FORMAT) << "{\"Settings\":\" \"}"
            << "getJsonSettingsCompleted";
        // The caller's text is placed as it is behind the "Settings" key, without quotes around
        // it, so an object stays an object.
        QTest::newRow("read by object text")
            << getText("{\"port\":\"\"}") << int(pb::GET_COMMAND) << int(pb::JSON_FORMAT)
            << "{\"Settings\":{\"port\":\"\"}}"
            << "getJsonSettingsCompleted";
        // A write does not get the quoted space that an empty read gets. The row compares the
        // exact text since there is no tree to parse here.
        QTest::newRow("write an empty text")
            << Call([](TavrixClient& c) { c.setJsonSettings(""); }) << int(pb::SET_COMMAND)
            << int(pb::JSON_FORMAT) << "{\"Settings\":}"
            << "setJsonSettingsCompleted";
        // Dots in a path open a nested level: "a.b" becomes b inside a, while "c" stands next to
        // a. The leaves carry no value because this is a read.
        QTest::newRow("read by paths")
            << invoke("doGetJsonSettings", {"a.b", "c"}) << int(pb::GET_COMMAND)
            << int(pb::JSON_FORMAT) << "tree:Settings{a{b};c}"
            << "getJsonSettingsCompleted";
        QTest::newRow("XML read by no paths")
            << invoke("doGetXmlSettings", {}) << int(pb::GET_COMMAND) << int(pb::XML_FORMAT)
            << "tree:Settings= "
            << "getXmlSettingsCompleted";
        // The answer is the JSON signal although the lists travel as XML. The path x is set twice,
        // first to 1 and then to 2, and the second value replaces the first instead of adding
        // another x.
        QTest::newRow("JSON write by lists goes as XML, later pair wins")
            << invoke("doSetJsonSettings", {"x", "x"}, {"1", "2"}, true) << int(pb::SET_COMMAND)
            << int(pb::XML_FORMAT) << "tree:Settings{x=2}"
            << "setJsonSettingsCompleted";
        // Both paths share the parent a, which must appear once. The third value has no path to go
        // with and is dropped.
        QTest::newRow("XML write, extra values ignored")
            << invoke("doSetXmlSettings", {"a.b", "a.c"}, {"v", "w", "extra"}, true)
            << int(pb::SET_COMMAND) << int(pb::XML_FORMAT) << "tree:Settings{a{b=v;c=w}}"
            << "setXmlSettingsCompleted";
        // Too few values refuse the whole write; the pair a=1 is not sent on its own.
        QTest::newRow("JSON write with fewer values than paths")
            << invoke("doSetJsonSettings", {"a", "b"}, {"1"}, true) << 0 << 0 << ""
            << "setJsonSettingsCompleted(false,Settings not sent: 2 setting paths but only 1 "
               "values)";
        QTest::newRow("XML write without values")
            << invoke("doSetXmlSettings", {"a"}, {}, true) << 0 << 0 << ""
            << "setXmlSettingsCompleted(false,Settings not sent: 1 setting paths but only 0 "
               "values)";
    }

    void requests()
    {
        QFETCH(Call, call);
        QFETCH(int, command);
        QFETCH(int, format);
        QFETCH(QString, stream);
        QFETCH(QString, answer);
        ClientHarness h;
        QVERIFY(h.connectToSim());
        // Drops what was recorded up to the connection, so the requests counted and read below
        // belong to the call.
        h.sim.clearRequests();
        call(*h.client);
        if (command == 0) {
            // The completion signal comes even though nothing is sent. The drain and the pause
            // after it give a request sent by mistake time to show up before its absence is
            // checked.
            QVERIFY(h.waitUntil([&] { return !completions(h).isEmpty(); }));
            QVERIFY(drainCommandThread(h));
            ClientHarness::settle(50);
            QVERIFY(h.sim.requests("Settings").empty());
            QCOMPARE(completions(h), QStringList{answer});
            QCOMPARE(h.clientLogTexts("warn").size(), 1);
            return;
        }
        QVERIFY(h.sim.waitForRequests("Settings", 1, std::chrono::milliseconds(10000)));
        const pb::SettingsRequest request = lastSettingsRequest(h);
        QCOMPARE(int(request.command()), command);
        QCOMPARE(int(request.format()), format);
        // The prefix marks rows compared by structure, so that spacing and declarations in the
        // stream do not matter; mid(5) cuts off "tree:".
        if (stream.startsWith("tree:")) {
            QCOMPARE(requestTree(request), stream.mid(5));
        } else {
            QCOMPARE(QString::fromStdString(request.stream()), stream);
        }
        QVERIFY(h.waitUntil([&] { return h.log.count(answer) == 1; }));
    }

    // The reply is one line of JSON whatever the format, every value quoted;
    // a tree JSON cannot hold answers like a failed read.
    void replyText()
    {
        ClientHarness h;
        h.sim.update([](SimState& state) {
            state.settings.put("port", "5");
            // A dotted key makes a nested node, so the server holds mode inside lidar. The third
            // part of the test relies on this child still being there.
            state.settings.put("lidar.mode", "fast");
        });
        QVERIFY(h.connectToSim());
        h.client->getJsonSettings("");
        QMetaObject::invokeMethod(h.client, "doGetXmlSettings", Qt::QueuedConnection,
                                  Q_ARG(QStringList, QStringList{"port"}));
        QVERIFY(h.waitUntil([&] {
            return h.log.count("getJsonSettingsCompleted") == 1 &&
                   h.log.count("getXmlSettingsCompleted") == 1;
        }));
        // A property tree keeps values as text, so the 5 comes back in quotes and not as a number.
        QCOMPARE(h.log.argsOf("getJsonSettingsCompleted"),
                 QStringList{"({\"Settings\":{\"port\":\"5\",\"lidar\":{\"mode\":\"fast\"}}})"});
        // The XML read asks for "port" alone, so lidar is missing from its answer. The text is
        // JSON all the same.
        QCOMPARE(h.log.argsOf("getXmlSettingsCompleted"),
                 QStringList{"({\"Settings\":{\"port\":\"5\"}})"});

        QString text;
        pt::ptree mixed;
        mixed.put("Settings.a", "value");
        // Node a now has a value and a child at once. XML can express that, a JSON object cannot.
        mixed.put("Settings.a.b", "child");
        QVERIFY(!TavrixClient::settingsToJsonText(mixed, text));
        // On failure the text argument holds the reason instead of JSON, so callers have to look
        // at the return value before using it.
        QVERIFY(!text.isEmpty());

        // Over the wire: XML carries the mixed node, the JSON text cannot.
        h.sim.update([](SimState& state) { state.settings.put("lidar", "value beside children"); });
        // The log still holds the earlier getXmlSettingsCompleted. Without clearing it the wait
        // below would be met at once by the old answer.
        h.log.clear();
        // Takes the lines logged so far, so that exactly one warning can be expected afterwards.
        h.clientLogTexts();
        QMetaObject::invokeMethod(h.client, "doGetXmlSettings", Qt::QueuedConnection,
                                  Q_ARG(QStringList, QStringList{}));
        QVERIFY(h.waitUntil([&] { return h.log.count("getXmlSettingsCompleted") == 1; }));
        QCOMPARE(h.log.argsOf("getXmlSettingsCompleted"), QStringList{"()"});
        const QStringList warnings = h.clientLogTexts("warn");
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith("Settings reply has no JSON form: "));
        // A reply without a JSON form is only logged; the user sees no message.
        QCOMPARE(h.uiMessageLines(), QStringList{});
    }

    // Each failure's report and answer.
    void failures_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QStringList>("signalsExpected");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("ui");
        // Reports come in two forms. The short one has code and message, the full one adds the
        // details after a comma. Code 9 is gRPC's FAILED_PRECONDITION, the one set in the test.
        const QString brief = "[9] settings locked";
        const QString full = "[9] settings locked, retry later";
        // No completion signal tells of a failed template list, so the warning line is all there
        // is to check.
        QTest::newRow("template list")
            << "GetSettingsTemplateList" << Call([](TavrixClient& c) { c.getConfigList(); })
            << QStringList{} << QStringList{full} << QStringList{};
        // A failed read answers with an empty text and a short warning, and posts nothing to the
        // user.
        QTest::newRow("JSON read")
            << "Settings" << Call([](TavrixClient& c) { c.getJsonSettings("{}"); })
            << QStringList{"getJsonSettingsCompleted()"} << QStringList{brief} << QStringList{};
        QTest::newRow("XML read") << "Settings" << Call([](TavrixClient& c) {
            QMetaObject::invokeMethod(&c, "doGetXmlSettings", Qt::QueuedConnection,
                                      Q_ARG(QStringList, QStringList{"a"}));
        }) << QStringList{"getXmlSettingsCompleted()"}
                                  << QStringList{brief} << QStringList{};
        // A failed JSON write is the case that reaches the user, as a level 2 message with the
        // full report. The signal carries the message without code or details.
        QTest::newRow("JSON write")
            << "Settings" << Call([](TavrixClient& c) { c.setJsonSettings("{}"); })
            << QStringList{"setJsonSettingsCompleted(false,settings locked)"} << QStringList{}
            << QStringList{"2|Settings Error|" + full};
        QTest::newRow("JSON write by lists") << "Settings" << Call([](TavrixClient& c) {
            QMetaObject::invokeMethod(&c, "doSetJsonSettings", Qt::QueuedConnection,
                                      Q_ARG(QStringList, QStringList{"a"}),
                                      Q_ARG(QStringList, QStringList{"1"}));
        }) << QStringList{"setJsonSettingsCompleted(false,settings locked)"}
                                             << QStringList{}
                                             << QStringList{"2|Settings Error|" + full};
        // The XML write differs from the JSON write: it logs a short warning and posts no message.
        QTest::newRow("XML write") << "Settings" << Call([](TavrixClient& c) {
            QMetaObject::invokeMethod(&c, "doSetXmlSettings", Qt::QueuedConnection,
                                      Q_ARG(QStringList, QStringList{"a"}),
                                      Q_ARG(QStringList, QStringList{"1"}));
        }) << QStringList{"setXmlSettingsCompleted(false,settings locked)"}
                                   << QStringList{brief} << QStringList{};
        QTest::newRow("single-sensor settings") << "AddSettings" << Call([](TavrixClient& c) {
            c.addSingleSensorSettings("tpl", "north", "10.0.0.9", "K-32", "239.0.0.1");
        }) << QStringList{"addSingleSensorSettingsCompleted(false,settings locked)"}
                                                << QStringList{full} << QStringList{};
        // Both file paths are empty, so there is no file to read first and the call gets as far as
        // AddSettings, where the fault is set.
        QTest::newRow("multi-sensor settings") << "AddSettings" << Call([](TavrixClient& c) {
            c.addMultiSensorSettings("tpl", {"a"}, "", "", "a", false, false);
        }) << QStringList{"addMultiSensorSettingsCompleted(false,settings locked)"}
                                               << QStringList{full} << QStringList{};
    }

    void failures()
    {
        QFETCH(QString, method);
        QFETCH(Call, call);
        QFETCH(QStringList, signalsExpected);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, ui);
        ClientHarness h;
        QVERIFY(h.connectToSim());
        SimFault fault;
        fault.code = grpc::StatusCode::FAILED_PRECONDITION;
        fault.message = "settings locked";
        fault.details = "retry later";
        // The fault is set after connecting, so it can only hit the command under test.
        h.sim.setFault(method.toStdString(), fault);
        h.clientLogTexts();
        call(*h.client);
        QVERIFY(h.sim.waitForRequests(method.toStdString(), 1, std::chrono::milliseconds(10000)));
        if (signalsExpected.isEmpty()) {
            // Nothing to wait for but the warning line: give the answer time.
            ClientHarness::settle(300);
        } else {
            // One completion ends the wait; the short pause lets a second one arrive, which the
            // comparison of the whole list would catch.
            QVERIFY(h.waitUntil([&] { return !completions(h).isEmpty(); }));
            ClientHarness::settle(50);
        }
        QCOMPARE(completions(h), signalsExpected);
        QCOMPARE(h.uiMessageLines(), ClientHarness::forServer(ui));
        QStringList warnLines = h.clientLogTexts("warn");
        if (!ui.isEmpty()) {
            warnLines.clear(); // level-2 messages log at error level
        }
        QCOMPARE(warnLines, warnings);
    }

    // The fields of the AddSettings exchange as the server gets them.
    void addSettings()
    {
        // The level belongs to the whole program and not to this test, so the guard that restores
        // it is created before the first check that could return early.
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::info);
        // The program's level again, also when a check below fails.
        const auto levelBack = qScopeGuard(
            [] { LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug); });
        ClientHarness h;
        QVERIFY(h.connectToSim());
        h.clientLogTexts();
        h.client->addSingleSensorSettings("tpl-single", "north", "10.0.0.9", "K-32", "239.0.0.1");
        QVERIFY(h.waitUntil([&] { return h.log.count("addSingleSensorSettingsCompleted") == 1; }));
        QCOMPARE(h.log.argsOf("addSingleSensorSettingsCompleted"), QStringList{"(true,)"});
        QVERIFY(h.clientLogTexts("info").contains(
            "Adding single sensor of model K-32 and Multicast IP as: 239.0.0.1"));
        auto single = h.sim.snapshot().lastAddSettings;
        // The same AddSettings call serves single and multiple sensors, and which part is set
        // tells the server which kind it got.
        QVERIFY(single.has_single_sensor_loc());
        QCOMPARE(single.single_sensor_loc().settings_template_name(), std::string("tpl-single"));
        QCOMPARE(single.single_sensor_loc().sensor_name(), std::string("north"));
        QCOMPARE(single.single_sensor_loc().sensor_host(), std::string("10.0.0.9"));
        // The multicast address, last argument of the call, travels as sensor_target_ip, and the
        // model before it as sensor_model. The five values all differ, so a swap would be noticed.
        QCOMPARE(single.single_sensor_loc().sensor_target_ip(), std::string("239.0.0.1"));
        QCOMPARE(single.single_sensor_loc().sensor_model(), std::string("K-32"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString calibration = dir.filePath("calib.json");
        const QString pelsan = dir.filePath("pelsan.xml");
        for (const QString& path : {calibration, pelsan}) {
            // The file is closed at the end of each pass, so its content is flushed to disk before
            // the client reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file's content contains its own name, so an upload sent under the wrong name
            // would show.
            file.write(("content of " + QFileInfo(path).fileName()).toUtf8());
        }
        // The sensor names are unsorted to show that their order is kept, and the two flags differ
        // so that mixing them up is caught.
        h.client->addMultiSensorSettings("tpl-multi", {"b", "a", "c"}, calibration, pelsan, "a",
                                         true, false);
        QVERIFY(h.waitUntil([&] { return h.log.count("addMultiSensorSettingsCompleted") == 1; }));
        QCOMPARE(h.log.argsOf("addMultiSensorSettingsCompleted"), QStringList{"(true,)"});
        // The snapshot is kept in a variable because "multi" below is a reference into it.
        const SimState state = h.sim.snapshot();
        const auto& multi = state.lastAddSettings.multi_sensor_loc();
        QVERIFY(state.lastAddSettings.has_multi_sensor_loc());
        QCOMPARE(multi.settings_template_name(), std::string("tpl-multi"));
        QCOMPARE(multi.world_lidar_name(), std::string("a"));
        QCOMPARE(QStringList(QList<QString>{multi.lidars(0).c_str(), multi.lidars(1).c_str(),
                                            multi.lidars(2).c_str()}),
                 (QStringList{"b", "a", "c"}));
        // The two availability flags are not arguments of the call; they are true here with both
        // file paths given.
        QVERIFY(multi.calibration_file_available());
        QVERIFY(multi.pelsan_settings_available());
        QVERIFY(multi.keep_location_settings());
        QVERIFY(!multi.keep_camera_calibration());
        QStringList uploads;
        for (const auto& upload : state.uploads) {
            // Files are uploaded under their base name, without the temporary directory's path.
            uploads.append(QString::fromStdString(upload.name + ":" + upload.data));
        }
        // The order of the two uploads is not part of the check, so they are sorted before the
        // comparison.
        uploads.sort();
        QCOMPARE(uploads, (QStringList{"calib.json:content of calib.json",
                                       "pelsan.xml:content of pelsan.xml"}));

        // A missing file fails the call before anything is sent.
        h.sim.clearRequests();
        h.clientLogTexts();
        h.client->addMultiSensorSettings("tpl-multi", {"a"}, dir.filePath("missing.json"), "", "a",
                                         false, false);
        // The count goes to 2 because the log still holds the successful answer from above, which
        // is also why the checks below read the last entry.
        QVERIFY(h.waitUntil([&] { return h.log.count("addMultiSensorSettingsCompleted") == 2; }));
        QCOMPARE(h.log.named("addMultiSensorSettingsCompleted").last().args.value(0).toBool(),
                 false);
        QVERIFY(!h.log.named("addMultiSensorSettingsCompleted")
                     .last()
                     .args.value(1)
                     .toString()
                     .isEmpty());
        QVERIFY(h.sim.requests("AddSettings").empty());
        // The failed file access is reported by exactly one warning; earlier lines were taken
        // before the call.
        QCOMPARE(h.clientLogTexts("warn").size(), 1);
    }
};

// The macro stays in force just for the next line, which would otherwise define a second main
// beside those of the other test classes.
#define main tavrix_qtest_TavrixClientSettingsTest
QTEST_GUILESS_MAIN(TavrixClientSettingsTest)
#undef main
#include "TavrixClientSettingsTest.moc"
