// Downloads of recordings and logs through the command client, end to end
// against the simulated server: what lands in the folder and what the client
// reports.
#include "ClientHarness.h"
#include "CommandTestSupport.h"

#include <logging_manager/LoggingManager.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimFileFault;
using korvanta::tavrix::sim::SimState;
namespace pb = korvanta::tavrix::protobuf;

namespace {

// Used both as the simulator's chunk size and to size the recording in recordingArrivesWhole. The
// expected byte counts there (65536, 131072 and so on) are written out as literals, so they must
// change with this value.
constexpr std::size_t CHUNK = 64 * 1024;

// Call this before starting a download, since the tests compare complete signal lists. The name
// given to each signal is the key that log.count looks up and the start of the text that
// signalTexts returns, so it has to match the literals in the tests.
void watchDownloads(CommandRecorder& rec)
{
    using C = TavrixClient;
    rec.watch("taskCompletePercentage", &C::taskCompletePercentage);
    rec.watch("datasetDownloaded", &C::datasetDownloaded);
    rec.watch("datasetDownloadCancelled", &C::datasetDownloadCancelled);
    rec.watch("userLogFileDownloaded", &C::userLogFileDownloaded);
    rec.watch("zoneViolationLogFileDownloaded", &C::zoneViolationLogFileDownloaded);
}

// Builds repeatable test data in which a lost, repeated or swapped chunk shows up. i * 131 alone
// would repeat every 256 bytes; the i / 7 term shifts each repeat. Byte 7, for example, is (917 +
// 1) & 0xff = 150, and bytes 1024 apart differ by 146 or 147.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    }
    return data;
}

// Every entry of the folder, hidden ones (temporary files) included.
QStringList entries(const QString& folder)
{
    // NoDotAndDotDot is what makes an empty folder give an empty list, which the failure and
    // cancel tests compare against. Sorting by name keeps the order fixed.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The pattern with "*" for any text.
bool matches(const QString& pattern, const QString& text)
{
    QString escaped = QRegularExpression::escape(pattern);
    escaped.replace("\\*", ".*");
    // Anchoring makes the pattern cover the whole text, so extra text before or after it is a
    // mismatch.
    return QRegularExpression(QRegularExpression::anchoredPattern(escaped)).match(text).hasMatch();
}

// How many progress signals arrive before a failure or a cancel depends on timing, so the tests
// drop them and compare only the final signals. The list is taken by value, which leaves the
// caller's list as it was.
QStringList withoutProgress(QStringList texts)
{
    texts.erase(
        std::remove_if(texts.begin(), texts.end(),
                       [](const QString& t) { return t.startsWith("taskCompletePercentage"); }),
        texts.end());
    return texts;
}

// A file that cannot be opened gives the same empty array as an empty file. A comparison therefore
// proves that the file exists only when the expected data is not empty, as in the tests here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets the enum travel through QVariant, which addColumn and QFETCH need for the "fault" columns.
// It specialises a Qt template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(SimFileFault)

class TavrixClientDownloadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Trace level is needed because two tests compare the "Download ..." progress lines, which
        // they read with clientLogTexts("trace").
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::trace);
    }

    // Qt Test runs this before each test and each data row. What the sink still holds is taken and
    // dropped, so that a test starts without entries from the one before.
    void init() { ClientHarness::sink().take(); }

    void recordingArrivesWhole()
    {
        QTemporaryDir dir;
        const std::string data = pattern(4 * CHUNK);
        ClientHarness h;
        h.sim.update([&](SimState& s) {
            s.files[{pb::RECORDING_BREC_FILE, "drive.brec"}] = data;
            s.chunkSize = CHUNK;
        });
        CommandRecorder rec(h);
        watchDownloads(rec);
        QVERIFY(h.connectToSim());
        h.clientLogTexts();

        h.client->downloadBrec("drive.brec", dir.path());
        QVERIFY(h.waitUntil([&] { return h.log.count("datasetDownloaded") == 1; }));
        // The wait ends at the first datasetDownloaded. This pause gives a late or repeated signal
        // time to arrive, so that the exact comparison below would catch it.
        ClientHarness::settle(100);
        // The second argument is the number of bytes so far and the third their share of the file:
        // 65536 of 262144 is 0.25. The final signal must come after the last progress signal, with
        // an empty error text.
        QCOMPARE(rec.signalTexts(),
                 (QStringList{"taskCompletePercentage(1,65536,0.25)",
                              "taskCompletePercentage(1,131072,0.5)",
                              "taskCompletePercentage(1,196608,0.75)",
                              "taskCompletePercentage(1,262144,1)", "datasetDownloaded(true,)"}));
        QCOMPARE(entries(dir.path()), QStringList{"drive.brec"});
        QVERIFY(contents(dir.filePath("drive.brec")) == QByteArray::fromStdString(data));
        // Despite its label, the ETA figure is the count of bytes received so far, the same number
        // as in the progress signals.
        QCOMPARE(h.clientLogTexts("trace").filter(QRegularExpression("^Download ")),
                 (QStringList{"Download Brec drive.brec ETA:65536(bytes) \t25%",
                              "Download Brec drive.brec ETA:131072(bytes) \t50%",
                              "Download Brec drive.brec ETA:196608(bytes) \t75%",
                              "Download Brec drive.brec ETA:262144(bytes) \t100%"}));
        // A recording that succeeds shows no message to the user, unlike a log, where success is
        // announced too.
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    void cancelMidway()
    {
        QTemporaryDir dir;
        ClientHarness h;
        // Sixteen chunks, slowed by the delay set below, keep the transfer running long enough for
        // the cancel to reach it midway.
        h.sim.update([&](SimState& s) {
            s.files[{pb::RECORDING_BREC_FILE, "long.brec"}] = pattern(16 * 1024);
            s.chunkSize = 1024;
        });
        h.sim.setChunkDelay(std::chrono::milliseconds(100));
        CommandRecorder rec(h);
        watchDownloads(rec);
        QVERIFY(h.connectToSim());

        h.client->downloadBrec("long.brec", dir.path());
        // Two progress signals show that data has already arrived when the cancel is sent. The
        // test is for at least two because more may come in between checks.
        QVERIFY(h.waitUntil([&] { return h.log.count("taskCompletePercentage") >= 2; }));
        h.client->requestCancelDatasetDownload();
        QVERIFY(h.waitUntil([&] { return h.log.count("datasetDownloadCancelled") == 1; }));
        ClientHarness::settle(200);
        const QStringList texts = withoutProgress(rec.signalTexts());
        // A cancel gives two signals in this order: the download ends as not successful with an
        // empty error text, then the cancel is confirmed with the full path the file would have
        // had. Waiting for the second one covers both.
        QCOMPARE(texts,
                 (QStringList{"datasetDownloaded(false,)",
                              "datasetDownloadCancelled(true," + dir.filePath("long.brec") + ")"}));
        QCOMPARE(entries(dir.path()), QStringList{});
        QCOMPARE(rec.uiMessages(), QStringList{});
    }

    // A recording that does not arrive whole leaves nothing behind and is
    // reported as failed.
    void recordingFailures_data()
    {
        QTest::addColumn<SimFileFault>("fault");
        QTest::addColumn<QString>("subfolder");
        // Holds exactly one text, because the test checks for a single signal and reads only the
        // first entry. "*" stands for text that is not checked.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");

        QTest::newRow("stream dropped")
            << SimFileFault::DropMidway << ""
            << QStringList{"datasetDownloaded(false,file stream dropped)"}
            << "2|Failed to download recording file|[14] file stream dropped";
        // The empty message column means that no message may be shown: this failure is reported by
        // the signal alone, and without an error text.
        QTest::newRow("wrong size")
            << SimFileFault::WrongSize << "" << QStringList{"datasetDownloaded(false,)"} << "";
        QTest::newRow("missing folder")
            << SimFileFault::None << "missing" << QStringList{"datasetDownloaded(false,*)"}
            << "2|Failed to download recording file|[3] *";
    }

    void recordingFailures()
    {
        QFETCH(SimFileFault, fault);
        QFETCH(QString, subfolder);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);

        QTemporaryDir dir;
        ClientHarness h;
        h.sim.update([&](SimState& s) {
            s.files[{pb::RECORDING_BREC_FILE, "drive.brec"}] = pattern(8 * 1024);
            s.chunkSize = 1024;
        });
        h.sim.setFileFault(fault);
        CommandRecorder rec(h);
        watchDownloads(rec);
        QVERIFY(h.connectToSim());

        // The subfolder is never created here, which is what makes the "missing folder" row fail.
        const QString folder = subfolder.isEmpty() ? dir.path() : dir.filePath(subfolder);
        h.client->downloadBrec("drive.brec", folder);
        QVERIFY(h.waitUntil([&] { return h.log.count("datasetDownloaded") == 1; }));
        ClientHarness::settle(200);
        const QStringList texts = withoutProgress(rec.signalTexts());
        // Must come before texts[0] is read: QCOMPARE leaves the test when it fails, so an empty
        // list is not indexed.
        QCOMPARE(texts.size(), 1);
        QVERIFY2(matches(expected[0], texts[0]), qPrintable(texts[0]));
        const QStringList messages = rec.uiMessages();
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QVERIFY2(matches(ClientHarness::forServer(QStringList{message}).first(), messages[0]),
                     qPrintable(messages[0]));
        }
        // Looks at the parent even in the "missing folder" row, so the client creating that folder
        // itself would also fail the test.
        QCOMPARE(entries(dir.path()), QStringList{});
    }

    // Only the last part of a listed name is used: it lands in the folder.
    void listedNameStaysInTheFolder()
    {
        QTemporaryDir dir;
        // The target sits one level down so that "../x", if followed literally, would land in the
        // temporary folder, where the entries check below would find it.
        QVERIFY(QDir(dir.path()).mkdir("target"));
        const QString target = dir.filePath("target");
        ClientHarness h;
        h.sim.update([&](SimState& s) {
            s.files[{pb::RECORDING_BREC_FILE, "../x"}] = "escaped?";
            s.recordings = {"../x"};
        });
        CommandRecorder rec(h);
        watchDownloads(rec);
        rec.watch("bRecListReceived", &TavrixClient::bRecListReceived);
        QVERIFY(h.connectToSim());

        h.client->requestBrecList();
        QVERIFY(h.waitUntil([&] { return h.log.count("bRecListReceived") == 1; }));
        const QStringList listed =
            h.log.named("bRecListReceived").first().args.at(0).toMap().keys();
        // The list hands on the name unchanged, so it is the download that reduces "../x" to "x".
        QCOMPARE(listed, QStringList{"../x"});
        h.client->downloadBrec(listed.first(), target);
        QVERIFY(h.waitUntil([&] { return h.log.count("datasetDownloaded") == 1; }));
        QCOMPARE(h.log.argsOf("datasetDownloaded"), QStringList{"(true,)"});
        QCOMPARE(entries(dir.path()), QStringList{"target"});
        QCOMPARE(entries(target), QStringList{"x"});
        QCOMPARE(contents(QDir(target).filePath("x")), QByteArray("escaped?"));
    }

    // Both logs: a complete file, a file served with the wrong size (reported
    // as failed, never as downloaded) and a file the server does not have.
    void logs_data()
    {
        QTest::addColumn<bool>("userLog");
        QTest::addColumn<QString>("served"); // name the sim serves
        QTest::addColumn<SimFileFault>("fault");
        // Whether the zip file is expected in the folder afterwards; the contents and the progress
        // lines are checked only then.
        QTest::addColumn<bool>("lands");
        QTest::addColumn<QString>("signal");  // %1 = local path without ".zip"
        QTest::addColumn<QString>("message"); // %1 = local path without ".zip"

        QTest::newRow("user log") << true << "userLogs" << SimFileFault::None << true
                                  << "userLogFileDownloaded(%1,true)"
                                  << "0|User Log File Downloaded|User log file downloaded: %1.zip";
        QTest::newRow("zone violation log")
            << false << "zoneViolationLogs" << SimFileFault::None << true
            << "zoneViolationLogFileDownloaded(%1,true)"
            << "0|Zone Violation Log File Downloaded|Zone violation log file downloaded: %1.zip";
        // All three chunks arrive, so the chunk count alone would pass; the download fails on the
        // byte count, 3000 against 3001. The signal still carries the local path.
        QTest::newRow("user log, wrong size")
            << true << "userLogs" << SimFileFault::WrongSize << false
            << "userLogFileDownloaded(%1,false)"
            << "2|Failed to download User Authentication Log|The download of %1.zip failed: "
               "received 3 of 3 chunks and 3000 of 3001 bytes";
        QTest::newRow("zone violation log, wrong size")
            << false << "zoneViolationLogs" << SimFileFault::WrongSize << false
            << "zoneViolationLogFileDownloaded(%1,false)"
            << "2|Failed to download Zone Violation Log|The download of %1.zip failed: "
               "received 3 of 3 chunks and 3000 of 3001 bytes";
        // The simulator holds the log under another name than the one requested. Here the signal's
        // path is empty, unlike in the wrong size rows.
        QTest::newRow("user log, not on the server")
            << true << "other" << SimFileFault::None << false << "userLogFileDownloaded(,false)"
            << "2|Failed to download User Authentication Log|[5] no such file: userLogs";
        QTest::newRow("zone violation log, not on the server")
            << false << "other" << SimFileFault::None << false
            << "zoneViolationLogFileDownloaded(,false)"
            << "2|Failed to download Zone Violation Log|[5] no such file: zoneViolationLogs";
    }

    void logs()
    {
        QFETCH(bool, userLog);
        QFETCH(QString, served);
        QFETCH(SimFileFault, fault);
        QFETCH(bool, lands);
        QFETCH(QString, signal);
        QFETCH(QString, message);

        QTemporaryDir dir;
        const std::string data = pattern(3000);
        const int type = userLog ? pb::USER_ACTIVITY_LOG : pb::ZONE_VIOLATION_LOG;
        ClientHarness h;
        // 3000 bytes in chunks of 1000 give exactly three chunks, hence the 33.3333%, 66.6667% and
        // 100% below.
        h.sim.update([&](SimState& s) {
            s.files[{type, served.toStdString()}] = data;
            s.chunkSize = 1000;
        });
        h.sim.setFileFault(fault);
        CommandRecorder rec(h);
        watchDownloads(rec);
        QVERIFY(h.connectToSim());
        h.clientLogTexts();

        const QString name = userLog ? "userLogs" : "zoneViolationLogs";
        if (userLog) {
            h.client->downloadUserAuthenticationLog(name, dir.path());
        } else {
            h.client->downloadZoneViolationLog(name, dir.path());
        }
        // Each row, good or bad, ends in one message, so this wait serves them all.
        QVERIFY(h.waitUntil([&] { return rec.uiMessages().size() == 1; }));
        ClientHarness::settle(200);
        const QString local = dir.path() + "/" + name;
        // The full list is compared without removing progress: taskCompletePercentage is watched
        // too, so this also checks that log downloads do not emit it. Their progress appears only
        // in the trace lines.
        QCOMPARE(rec.signalTexts(), QStringList{signal.replace("%1", local)});
        QCOMPARE(rec.uiMessages(),
                 ClientHarness::forServer(QStringList{message.replace("%1", local)}));
        QCOMPARE(entries(dir.path()), lands ? QStringList{name + ".zip"} : QStringList{});
        if (lands) {
            QVERIFY(contents(local + ".zip") == QByteArray::fromStdString(data));
            const QString prefix =
                userLog ? "Download User Authentication Log " : "Download Zone Violation Log ";
            QCOMPARE(h.clientLogTexts("trace").filter(QRegularExpression("^Download ")),
                     (QStringList{prefix + name + " ETA:1000(bytes) \t33.3333%",
                                  prefix + name + " ETA:2000(bytes) \t66.6667%",
                                  prefix + name + " ETA:3000(bytes) \t100%"}));
        }
    }

    void cancelledLog()
    {
        QTemporaryDir dir;
        ClientHarness h;
        h.sim.update([&](SimState& s) {
            s.files[{pb::USER_ACTIVITY_LOG, "userLogs"}] = pattern(16 * 1024);
            s.chunkSize = 1024;
        });
        h.sim.setChunkDelay(std::chrono::milliseconds(100));
        CommandRecorder rec(h);
        watchDownloads(rec);
        QVERIFY(h.connectToSim());

        h.client->downloadUserAuthenticationLog("userLogs", dir.path());
        // With no progress signal to wait for, the test waits until the server has seen the
        // request, then lets 250 ms pass at a chunk delay of 100 ms, so that the cancel comes
        // during the transfer.
        QVERIFY(h.sim.waitForRequests("GetFile", 1, std::chrono::milliseconds(5000)));
        ClientHarness::settle(250);
        h.client->requestCancelDatasetDownload();
        QVERIFY(h.waitUntil([&] { return h.log.count("userLogFileDownloaded") == 1; }));
        ClientHarness::settle(200);
        // The cancel request for datasets stops a log download as well, but it is reported only
        // through the log's own signal, with an empty path. No datasetDownloadCancelled and no
        // message follow.
        QCOMPARE(rec.signalTexts(), QStringList{"userLogFileDownloaded(,false)"});
        QCOMPARE(rec.uiMessages(), QStringList{});
        QCOMPARE(entries(dir.path()), QStringList{});
    }
};

// Renames the main function that the next macro expands to, so this test gets an entry point of
// its own name. It must be defined before the macro is used and is undefined right after.
#define main tavrix_qtest_TavrixClientDownloadsTest
QTEST_GUILESS_MAIN(TavrixClientDownloadsTest)
#undef main
#include "TavrixClientDownloadsTest.moc"
