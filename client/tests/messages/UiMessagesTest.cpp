#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"
#include "messages/UiMsgStream.h"

#include <test_support/RecordingSink.h>

#include <logging_manager/LoggedComponent.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using korvanta::tavrix::TavrixServerMsg;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using korvanta::tavrix::messaging::UiMsgStream;
using korvanta::test_support::RecordingSink;

namespace {

class Reporter : public LoggedComponent
{
public:
    Reporter() : LoggedComponent("UiMessagesTest") {}
};

// Writes the given pieces as a reporting site does.
void post(LoggedComponent* owner, int level, bool forceDisplay, const QStringList& titleParts,
          const QStringList& textParts, bool callText)
{
    UiMsgStream msg(owner, level, forceDisplay);
    QTextStream& title = msg.title();
    for (const QString& part : titleParts) {
        title << part;
    }
    if (callText) {
        QTextStream& text = msg.text();
        for (const QString& part : textParts) {
            text << part;
        }
    }
}

} // namespace

class UiMessagesTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingSink> sink;
    Reporter reporter;

private Q_SLOTS:
    void initTestCase() { sink = RecordingSink::attach(); }

    void init() { sink->take(); }

    void titleAndTextSplit_data()
    {
        QTest::addColumn<QStringList>("titleParts");
        QTest::addColumn<bool>("callText");
        QTest::addColumn<QStringList>("textParts");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        QTest::newRow("word and word")
            << QStringList{"Title"} << true << QStringList{"Text"} << "Title"
            << "Text";
        QTest::newRow("title only") << QStringList{"Title"} << false << QStringList{} << "Title"
                                    << "";
        QTest::newRow("empty text") << QStringList{"Title"} << true << QStringList{} << "Title"
                                    << "";
        QTest::newRow("two title lines")
            << QStringList{"first\nsecond"} << true << QStringList{"third"} << "first"
            << "second\nthird";
        QTest::newRow("pieces join") << QStringList{"Download ", "finished"} << true
                                     << QStringList{"file ", "a.log", " 42"} << "Download finished"
                                     << "file a.log 42";
        QTest::newRow("empty title") << QStringList{} << true << QStringList{"only text"} << ""
                                     << "only text";
        QTest::newRow("text with line breaks")
            << QStringList{"T"} << true << QStringList{"a\nb\n"} << "T"
            << "a\nb\n";
        QTest::newRow("non-ASCII")
            << QStringList{QString::fromUtf8("Zone \xC3\xA9t\xC3\xA9")} << true
            << QStringList{QString::fromUtf8("\xE2\x82\xAC 5")}
            << QString::fromUtf8("Zone \xC3\xA9t\xC3\xA9") << QString::fromUtf8("\xE2\x82\xAC 5");
    }

    void titleAndTextSplit()
    {
        QFETCH(QStringList, titleParts);
        QFETCH(bool, callText);
        QFETCH(QStringList, textParts);
        QFETCH(QString, title);
        QFETCH(QString, message);

        UiMsgBoard board;
        QSignalSpy posted(&board, &UiMsgBoard::newMessage);
        post(&reporter, 1, false, titleParts, textParts, callText);

        QCOMPARE(posted.count(), 1);
        const UiMsg msg = posted.at(0).at(0).value<UiMsg>();
        QCOMPARE(msg.title(), title);
        QCOMPARE(msg.message(), message);
    }

    void postsLevelFlagAndTime()
    {
        UiMsgBoard board;
        QSignalSpy posted(&board, &UiMsgBoard::newMessage);
        const QDateTime before = QDateTime::currentDateTime();
        post(nullptr, 2, true, {"T"}, {"x"}, true);
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(posted.count(), 1);
        const UiMsg msg = posted.at(0).at(0).value<UiMsg>();
        QCOMPARE(msg.level(), 2);
        QVERIFY(msg.forceDisplay());
        QVERIFY(msg.timestamp() >= before && msg.timestamp() <= after);
        QVERIFY(!msg.serverMessage());
    }

    // The text, not the title, goes to the owner's logger at the level's severity.
    void logsTextByLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("logLevel");
        QTest::newRow("info") << 0 << "info";
        QTest::newRow("warn") << 1 << "warn";
        QTest::newRow("error") << 2 << "error";
        QTest::newRow("level 3 is not logged") << 3 << "";
        QTest::newRow("negative level is not logged") << -1 << "";
    }

    void logsTextByLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, logLevel);

        UiMsgBoard board;
        QSignalSpy posted(&board, &UiMsgBoard::newMessage);
        post(&reporter, level, false, {"The title"}, {QString::fromUtf8("the text \xC3\xA9")},
             true);

        QCOMPARE(posted.count(), 1);
        const auto records = sink->takeFrom("UiMessagesTest");
        if (logLevel.isEmpty()) {
            QVERIFY(records.empty());
            return;
        }
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(records[0].level), logLevel);
        QCOMPARE(QString::fromUtf8(records[0].text.c_str()),
                 QString::fromUtf8("UiMessagesTest: the text \xC3\xA9"));
    }

    void nullOwnerPostsWithoutLogging()
    {
        UiMsgBoard board;
        QSignalSpy posted(&board, &UiMsgBoard::newMessage);
        post(nullptr, 2, false, {"T"}, {"text"}, true);
        QCOMPARE(posted.count(), 1);
        QVERIFY(sink->takeFrom("UiMessagesTest").empty());
    }

    void withoutBoardOnlyLogs()
    {
        QVERIFY(UiMsgBoard::instance() == nullptr);
        post(&reporter, 0, false, {"T"}, {"early"}, true);
        const auto records = sink->takeFrom("UiMessagesTest");
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(records[0].text), QString("UiMessagesTest: early"));
    }

    void boardInstanceFollowsLifetime()
    {
        QVERIFY(UiMsgBoard::instance() == nullptr);
        {
            UiMsgBoard first;
            QCOMPARE(UiMsgBoard::instance(), &first);
            {
                UiMsgBoard second;
                QCOMPARE(UiMsgBoard::instance(), &second);
            }
            // The newer board is gone; nothing may post to it.
            QVERIFY(UiMsgBoard::instance() == nullptr);
        }
        QVERIFY(UiMsgBoard::instance() == nullptr);
        // Must not touch a destroyed board.
        post(nullptr, 0, false, {"T"}, {"x"}, true);
    }

    void copiesShareTheServerMessage()
    {
        UiMsg msg("T", "x", 1, QDateTime::currentDateTime());
        auto server = std::make_shared<TavrixServerMsg>();
        msg.setServerMessage(server);
        const UiMsg copy(msg);
        QCOMPARE(copy.serverMessage().get(), server.get());
        QCOMPARE(copy.title(), QString("T"));
        QVERIFY(!copy.forceDisplay());

        const UiMsg byLevel(2);
        QCOMPARE(byLevel.level(), 2);
        QVERIFY(byLevel.title().isEmpty() && byLevel.message().isEmpty());
        QVERIFY(byLevel.timestamp().isValid());

        const TavrixServerMsg fresh;
        QCOMPARE(fresh.category, 1);
        QCOMPARE(fresh.categoryState, 0);
        QCOMPARE(fresh.level, 0);
        QCOMPARE(fresh.code, 0);
    }

    void sendMessageCallsSubscribersInOrder()
    {
        UiMsgBoard board;
        QObject ownerA;
        QObject ownerB;
        QStringList calls;
        board.subscribe("POINTCLOUD_RENDERING", &ownerA,
                        [&](const QVariant& v) { calls << "A:" + v.toString(); });
        board.subscribe("POINTCLOUD_RENDERING", &ownerB,
                        [&](const QVariant& v) { calls << "B:" + v.toString(); });
        board.subscribe("OTHER", &ownerA,
                        [&](const QVariant& v) { calls << "other:" + v.toString(); });

        Q_EMIT board.sendMessage("POINTCLOUD_RENDERING", "FUSED");
        QCOMPARE(calls, (QStringList{"A:FUSED", "B:FUSED"}));

        calls.clear();
        Q_EMIT board.sendMessage("NOBODY", "x");
        QVERIFY(calls.isEmpty());
    }

    void unsubscribeRemovesOnlyTheEarliest()
    {
        UiMsgBoard board;
        QObject owner;
        QObject stranger;
        QStringList calls;
        board.subscribe("K", &owner, [&](const QVariant&) { calls << "first"; });
        board.subscribe("K", &owner, [&](const QVariant&) { calls << "second"; });

        board.unsubscribe("K", &stranger);
        board.unsubscribe("UNKNOWN", &owner);
        Q_EMIT board.sendMessage("K", 1);
        QCOMPARE(calls, (QStringList{"first", "second"}));

        calls.clear();
        board.unsubscribe("K", &owner);
        Q_EMIT board.sendMessage("K", 1);
        QCOMPARE(calls, QStringList{"second"});
    }

    void subscriberMayUnsubscribeWhileCalled()
    {
        UiMsgBoard board;
        QObject owner;
        int calls = 0;
        board.subscribe("K", &owner, [&](const QVariant&) {
            ++calls;
            board.unsubscribe("K", &owner);
        });
        Q_EMIT board.sendMessage("K", 1);
        Q_EMIT board.sendMessage("K", 1);
        QCOMPARE(calls, 1);
    }

    void globalMapStoresMaps()
    {
        UiMsgBoard board;
        QSignalSpy changed(&board, &UiMsgBoard::globalMapChanged);

        board.setGlobalMapData("zones", QVariantMap{{"count", 3}});
        board.setGlobalMapData("number", 42);

        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QString("zones"));
        QCOMPARE(changed.at(1).at(0).toString(), QString("number"));
        const QVariantMap map = board.property("globalMap").toMap();
        QCOMPARE(map.value("zones").toMap().value("count").toInt(), 3);
        QVERIFY(map.contains("number"));
        QVERIFY(map.value("number").toMap().isEmpty());
    }
};

#define main tavrix_qtest_UiMessagesTest
QTEST_GUILESS_MAIN(UiMessagesTest)
#undef main
#include "UiMessagesTest.moc"
