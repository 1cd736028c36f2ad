/*
 * Covers what leaves the status bar model as text: messages saved to files, and the row and log
 * line made from a server message. Saving is checked by reading the file back byte for byte, which
 * works because the harness stamps its messages with one fixed time. Server messages are built
 * from a table and followed to three places: the row in the model, the messageAdded signal and the
 * record in the process-wide sink. The model and its tester are new for each test and each data
 * row, so row numbers start at 0.
 */
#include "StatusBarModelHarness.h"

#include <test_support/RecordingSink.h>

#include <QSignalSpy>

using korvanta::test_support::LogRecord;
using korvanta::test_support::RecordingSink;

class StatusBarSavingTest : public QObject, protected StatusBarModelHarness
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProcess(); }
    void init() { setUpModel(); }
    void cleanup() { tearDownModel(); }

    void savedFileFormat()
    {
        model->addMessage(message("I", "info text", 0));
        model->addMessage(message("W", "warn text", 1));
        model->addMessage(message("E", "error text", 2));
        // Level 7 has no tag of its own and is written as [INFO].
        model->addMessage(message("O", "odd level", 7));

        // The name has no extension, so saveAllMessages() adds ".txt". The check that the bare
        // name does not exist shows that only one file was written.
        const QString base = userFolder.filePath("saved_messages");
        model->saveAllMessages(base);
        QCOMPARE(readFile(base + ".txt"), QString("2024-03-05 14:07:09 [INFO] \"info text\"\n"
                                                  "2024-03-05 14:07:09 [WARN] \"warn text\"\n"
                                                  "2024-03-05 14:07:09 [ERR]  \"error text\"\n"
                                                  "2024-03-05 14:07:09 [INFO] \"odd level\"\n"));
        QVERIFY(!QFile::exists(base));

        // One row, to exactly the path given.
        model->saveMessage(base, 1);
        QCOMPARE(readFile(base), QString("2024-03-05 14:07:09 [WARN] \"warn text\"\n"));
    }

    void savingReplacesALongerFile()
    {
        const QString path = userFolder.filePath("replace.log");
        // The new line is 35 characters long. Without truncation, 465 of the 500 old ones would
        // remain behind it.
        QVERIFY(writeFile(path, QByteArray(500, 'z')));
        model->addMessage(message("I", "short", 0));

        model->saveAllMessages(path);
        QCOMPARE(readFile(path), QString("2024-03-05 14:07:09 [INFO] \"short\"\n"));

        // The file is filled again because saving one row is a separate call and has to truncate
        // on its own.
        QVERIFY(writeFile(path, QByteArray(500, 'z')));
        model->saveMessage(path, 0);
        QCOMPARE(readFile(path), QString("2024-03-05 14:07:09 [INFO] \"short\"\n"));
    }

    void savingAMissingRowKeepsTheFile()
    {
        const QString path = userFolder.filePath("keep.log");
        QVERIFY(writeFile(path, "kept"));
        // The model is empty, so row 3 does not exist. The row must be checked before the file is
        // opened for writing, or the old content would already be lost.
        model->saveMessage(path, 3);
        QCOMPARE(readFile(path), QString("kept"));
    }

    void failedSaveIsReported()
    {
        model->addMessage(message("I", "x", 0));
        // The parent folders are missing and saving does not create them, which makes the write
        // fail.
        const QString path = userFolder.filePath("no/such/folder/messages.txt");
        model->saveAllMessages(path);
        // The failure becomes a message of its own, added after the one that could not be saved.
        // It has level 2 and names the path, so the user can see which file is meant.
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex report = model->index(1);
        QCOMPARE(model->data(report, StatusBarMessageModel::LevelRole).toInt(), 2);
        QVERIFY(model->data(report, StatusBarMessageModel::MessageRole).toString().contains(path));
    }

    void serverMessages_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("uiLevel");
        QTest::addColumn<bool>("forceDisplay");
        QTest::addColumn<QString>("text");
        // The log line: its level and the category's name.
        QTest::addColumn<QString>("logLevel");
        QTest::addColumn<QString>("categoryName");

        QTest::newRow("info") << 1 << 0 << 0 << 0 << false << "disk almost full"
                              << "info"
                              << "GENERAL";
        QTest::newRow("warning") << 6 << 1 << 0 << 1 << false << "disk almost full"
                                 << "warn"
                                 << "STATE";
        // Server levels reach higher than the three of the status bar: 3 here and 5 in the next
        // row both become 2, and both are logged as error.
        QTest::newRow("fatal is error") << 3 << 3 << 0 << 2 << false << "disk almost full"
                                        << "error"
                                        << "CONFIGURE";
        // This row alone expects the force display flag in the signal.
        QTest::newRow("auth forces display") << 2 << 5 << 0 << 2 << true << "disk almost full"
                                             << "error"
                                             << "AUTH";
        // A code other than 0 switches to the long text. It shows the server's title after
        // "Category:", the server level as it came, the content and the code, while with code 0
        // the content stands alone.
        QTest::newRow("with code")
            << 5 << 1 << 17 << 1 << false
            << "Server Message:\nCategory:SERVER MESSAGE Level:1\n Content:disk almost full "
               "Code:17"
            << "warn"
            << "PLAY";
        // A category without a name is logged as its number, so the line still tells which one
        // came in.
        QTest::newRow("unknown category") << 9 << 1 << 0 << 1 << false << "disk almost full"
                                          << "warn"
                                          << "9";
    }

    void serverMessages()
    {
        QFETCH(int, category);
        QFETCH(int, level);
        QFETCH(int, code);
        QFETCH(int, uiLevel);
        QFETCH(bool, forceDisplay);
        QFETCH(QString, text);
        QFETCH(QString, logLevel);
        QFETCH(QString, categoryName);
        RecordingSink& sink = RecordingSink::processWide(LogLevel::trace);
        // The sink outlives each row, so lines left from the row before would spoil the count
        // below.
        sink.clear();

        auto server = std::make_shared<TavrixServerMsg>();
        server->category = category;
        server->categoryState = 5;
        server->level = level;
        server->code = code;
        server->title = "SERVER MESSAGE";
        server->content = "disk almost full";

        QSignalSpy added(model.get(), &StatusBarMessageModel::messageAdded);
        // Called directly, so the row, the signal and the log line are all there when it returns.
        model->formatServerMessage(server);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(2).toBool(), forceDisplay);
        const QModelIndex row = model->index(0);
        // The title is the server's title in brackets followed by the content. It is the same for
        // all rows, since the code changes only the text.
        QCOMPARE(model->data(row, StatusBarMessageModel::TitleRole).toString(),
                 QString("[SERVER MESSAGE] disk almost full"));
        QCOMPARE(model->data(row, StatusBarMessageModel::MessageRole).toString(), text);
        QCOMPARE(model->data(row, StatusBarMessageModel::LevelRole).toInt(), uiLevel);
        // The log line says what the message is, under the model's own logger:
        // "Log: 192.168.10.11" told a reader nothing.
        const std::vector<LogRecord> lines = sink.takeFrom("TavrixClient.StatusBarMessageModel");
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(QString::fromStdString(lines[0].level), logLevel);
        QCOMPARE(QString::fromStdString(lines[0].text),
                 "TavrixClient.StatusBarMessageModel: Server message (category " + categoryName +
                     ", state 5): " + text);

        // A null message is ignored: no row is announced, and the signal count stays where it was.
        model->formatServerMessage(nullptr);
        QCOMPARE(added.count(), 1);
    }

    void singletonIsOneObject()
    {
        // Compares pointers, so two equal but separate models would fail. The model of the harness
        // is a different object from this one.
        QCOMPARE(StatusBarMessageModel::getInstance(), StatusBarMessageModel::getInstance());
    }
};

// Renames the main function that the next macro defines, which lets this test share a program with
// others.
#define main tavrix_qtest_StatusBarSavingTest
QTEST_GUILESS_MAIN(StatusBarSavingTest)
#undef main
#include "StatusBarSavingTest.moc"
