/*
 * Exercises the status bar message model: how messages enter it, which of them it shows, and how
 * rows are edited or removed. The model keeps a full list and a shown list filtered by level, and
 * many tests switch the level up and back to rebuild the shown list and so reveal the full one.
 * Each test starts with a fresh model at level 0 and with Qt's model tester attached, so wrong row
 * signals fail a test even where it does not check them itself. The messageAdded signal carries
 * the level, a row index and the force display flag, in that order.
 */
#include "StatusBarModelHarness.h"

#include "messages/UiMsgStream.h"

#include <QSignalSpy>

#include <thread>

using korvanta::tavrix::messaging::UiMsgStream;

// QObject has to stay the first base class, as moc requires. The harness is a plain class, so its
// functions are called from slots declared here.
class StatusBarMessageModelTest : public QObject, protected StatusBarModelHarness
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProcess(); }
    // Runs before each test function and each data row. It removes the stored level first, because
    // the model reads it when it is created.
    void init() { setUpModel(); }
    // The tester is released before the model it watches.
    void cleanup() { tearDownModel(); }

    void sameTitleAndTextTwiceKeepsOne()
    {
        QSignalSpy added(model.get(), &StatusBarMessageModel::messageAdded);
        model->addMessage(message("A", "a"));
        // The level is 2 here and 0 above, yet the message is still dropped: only title and text
        // decide whether it repeats.
        model->addMessage(message("A", "a", 2));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(added.count(), 1);

        model->addMessage(message("B", "b"));
        // Only the newest message is compared. With B in between, the second A counts as new,
        // which makes three signals for A, B and A.
        model->addMessage(message("A", "a"));
        QCOMPARE(titles(), (QStringList{"A", "B", "A"}));
        QCOMPARE(added.count(), 3);
        // Same title, other text is another message.
        model->addMessage(message("A", "other"));
        QCOMPARE(model->rowCount(), 4);
    }

    void postedMessagesArriveThroughTheBoard()
    {
        QSignalSpy added(model.get(), &StatusBarMessageModel::messageAdded);
        {
            // The inner scope matters: the message is posted when the stream is destroyed, so it
            // has to end before the checks.
            UiMsgStream msg(nullptr, 2, true);
            msg.title() << "Playback Pause Error";
            msg.text() << "server said no";
        }
        // Sender and model share a thread here, so the message is there at once and no event loop
        // has to run.
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(added.count(), 1);
        // Level 2 as given to the stream, row 0 as the only one shown, and the force display flag.
        QCOMPARE(added.at(0).at(0).toInt(), 2);
        QCOMPARE(added.at(0).at(1).toInt(), 0);
        QCOMPARE(added.at(0).at(2).toBool(), true);
        QCOMPARE(model->data(model->index(0), StatusBarMessageModel::MessageRole).toString(),
                 QString("server said no"));
    }

    void messagesFromOtherThreadsArriveInTheGuiThread()
    {
        std::thread worker([] {
            UiMsgStream msg(nullptr, 1, false);
            msg.title() << "From a worker";
        });
        // After the join the stream in the worker is gone and its message posted. The row count of
        // 0 below therefore shows queued delivery, not a worker that is still busy.
        worker.join();
        // Queued: nothing is added before the event loop runs.
        QCOMPARE(model->rowCount(), 0);
        // Runs the event loop until the row appears or the time limit of the macro passes.
        QTRY_COMPARE(model->rowCount(), 1);
        QCOMPARE(titles(), QStringList{"From a worker"});
    }

    void capKeepsTheNewest()
    {
        // One more than fits. The titles run from "0" to the value of MAX_MESSAGES, so exactly one
        // message, "0", has to go.
        const int total = StatusBarMessageModel::MAX_MESSAGES + 1;
        // The contract checker walks every row at each change: only watch
        // the changes that reach and pass the cap.
        tester.reset();
        // Adds MAX_MESSAGES - 1 rows and stops one short of the cap. Of the two messages added
        // later, the first reaches the cap and the second pushes "0" out.
        for (int i = 0; i < total - 2; ++i) {
            model->addMessage(message(QString::number(i), "x", i % 3));
        }
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = total - 2; i < total; ++i) {
            model->addMessage(message(QString::number(i), "x", i % 3));
        }
        QCOMPARE(model->rowCount(), StatusBarMessageModel::MAX_MESSAGES);
        QCOMPARE(titles().first(), QString("1"));
        QCOMPARE(titles().last(), QString::number(total - 1));

        // Rebuilding from the full list shows it was capped too.
        tester.reset();
        // Going to level 2 and back to 0 rebuilds the shown rows. Had the full list kept
        // everything, "0" would be first again.
        model->setMessageLevel(2);
        model->setMessageLevel(0);
        QCOMPARE(model->rowCount(), StatusBarMessageModel::MAX_MESSAGES);
        QCOMPARE(titles().first(), QString("1"));
    }

    void levelFilterHidesAndRestores()
    {
        QSignalSpy added(model.get(), &StatusBarMessageModel::messageAdded);
        QSignalSpy levelChanged(model.get(), &StatusBarMessageModel::messageLevelChanged);
        model->addMessage(message("E1", "x", 2));
        model->setMessageLevel(StatusBarMessageModel::ERR);
        QCOMPARE(levelChanged.count(), 1);
        // The level is written to the settings at the moment it changes, under the key a new model
        // reads at its start.
        QCOMPARE(clientSettings().value("Misc/StatusLogLevel").toInt(), 2);

        model->addMessage(message("I1", "x", 0));
        model->addMessage(message("W1", "x", 1));
        QCOMPARE(titles(), QStringList{"E1"});
        // Still announced, naming the last shown row.
        QCOMPARE(added.count(), 3);
        // The arguments belong to W1, which is hidden: level 1 is its own, but row 0 is that of
        // E1, the last row shown.
        QCOMPARE(added.last().at(0).toInt(), 1);
        QCOMPARE(added.last().at(1).toInt(), 0);

        model->setMessageLevel(StatusBarMessageModel::WARN);
        // The filter keeps levels at or above the chosen one, and hidden messages return in the
        // order of their arrival, not appended at the end.
        QCOMPARE(titles(), (QStringList{"E1", "W1"}));
        model->setMessageLevel(StatusBarMessageModel::INFO);
        QCOMPARE(titles(), (QStringList{"E1", "I1", "W1"}));

        // Setting the same level again is no change. The three signals come from the steps to ERR,
        // WARN and INFO.
        model->setMessageLevel(StatusBarMessageModel::INFO);
        QCOMPARE(levelChanged.count(), 3);
    }

    void messageAddedIdxIsMinusOneWithNothingShown()
    {
        QSignalSpy added(model.get(), &StatusBarMessageModel::messageAdded);
        model->setMessageLevel(2);
        model->addMessage(message("I", "x", 0));
        QCOMPARE(added.count(), 1);
        // The index is the number of shown rows minus one, so an empty list gives -1. Receivers
        // must not use it as a row unchecked.
        QCOMPARE(added.at(0).at(1).toInt(), -1);
    }

    void storedLevelAtStart_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("level");
        // An invalid QVariant means that the key is absent from the settings, not that an empty
        // value is stored.
        QTest::newRow("missing") << QVariant() << 0;
        QTest::newRow("int 1") << QVariant(1) << 1;
        // A settings file may hand numbers back as text, so "2" has to count as 2.
        QTest::newRow("text 2") << QVariant("2") << 2;
        // Values outside 0 to 2 fall back to 0, and so does text that is no number. A bad setting
        // therefore hides nothing.
        QTest::newRow("7") << QVariant(7) << 0;
        QTest::newRow("-1") << QVariant(-1) << 0;
        QTest::newRow("not a number") << QVariant("high") << 0;
    }

    void storedLevelAtStart()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, level);
        if (stored.isValid()) {
            clientSettings().setValue("Misc/StatusLogLevel", stored);
        }
        // The model from init() was created before the value was stored, so only a new one can
        // pick it up.
        QCOMPARE(freshModel().messageLevel(), level);
    }

    void removingTheNewestAllowsItAgain()
    {
        model->addMessage(message("A", "a"));
        model->addMessage(message("B", "b"));
        model->removeMessage(1);
        QCOMPARE(titles(), QStringList{"A"});
        // B would be dropped as a repeat if the model still remembered the removed row as its
        // newest message.
        model->addMessage(message("B", "b"));
        QCOMPARE(titles(), (QStringList{"A", "B"}));
    }

    void removedOlderMessageComesBackWithTheFilter()
    {
        model->addMessage(message("A", "a"));
        model->addMessage(message("B", "b"));
        // Removing a row that is not the newest takes it only from the shown list. The full list
        // keeps A, so the next rebuild brings it back to its old place.
        model->removeMessage(0);
        QCOMPARE(titles(), QStringList{"B"});
        model->setMessageLevel(1);
        model->setMessageLevel(0);
        QCOMPARE(titles(), (QStringList{"A", "B"}));
    }

    // Covers an empty list, a negative row and a row past the end. None may change the list or
    // emit row signals, which the attached tester would object to.
    void removeMessageOutsideTheListDoesNothing()
    {
        model->removeMessage(0);
        model->removeMessage(-1);
        model->addMessage(message("A", "a"));
        model->removeMessage(5);
        QCOMPARE(titles(), QStringList{"A"});
    }

    void clearEmptiesBothLists()
    {
        model->addMessage(message("A", "a"));
        model->addMessage(message("B", "b"));
        model->clearMessages();
        QCOMPARE(model->rowCount(), 0);
        // Rebuilds from the full list, which proves that it was emptied along with the shown one.
        model->setMessageLevel(1);
        model->setMessageLevel(0);
        QCOMPARE(model->rowCount(), 0);
        // B was the newest message before the clear, so accepting it shows that the check for
        // repeats was reset too.
        model->addMessage(message("B", "b"));
        QCOMPARE(model->rowCount(), 1);
        model->clearMessages();
        // Clearing an empty list must not announce a removal of rows that do not exist.
        model->clearMessages();
    }

    // Rows are inserted and removed where they are announced.
    void insertAndRemoveRows_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("titles");

        QTest::newRow("remove past the end")
            << "remove" << 7 << 1 << false << QStringList{"A", "B", "C"};
        // Row 2 plus 2 rows ends at 4, past the 3 that exist. The call is refused as a whole, and
        // C is not removed on its own.
        QTest::newRow("remove overlapping the end")
            << "remove" << 2 << 2 << false << QStringList{"A", "B", "C"};
        QTest::newRow("remove negative row")
            << "remove" << -1 << 1 << false << QStringList{"A", "B", "C"};
        QTest::newRow("remove nothing")
            << "remove" << 0 << 0 << false << QStringList{"A", "B", "C"};
        QTest::newRow("remove middle") << "remove" << 1 << 1 << true << QStringList{"A", "C"};
        QTest::newRow("remove two") << "remove" << 0 << 2 << true << QStringList{"C"};
        QTest::newRow("insert in the middle")
            << "insert" << 1 << 2 << true << QStringList{"A", "", "", "B", "C"};
        // Row 3 equals the row count and is a valid place to insert, meaning append. Row 4, tried
        // next, would leave a gap and is refused.
        QTest::newRow("insert at the end")
            << "insert" << 3 << 1 << true << QStringList{"A", "B", "C", ""};
        QTest::newRow("insert past the end")
            << "insert" << 4 << 1 << false << QStringList{"A", "B", "C"};
        QTest::newRow("insert nothing")
            << "insert" << 0 << 0 << false << QStringList{"A", "B", "C"};
    }

    void insertAndRemoveRows()
    {
        QFETCH(QString, operation);
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(bool, result);
        QFETCH(QStringList, titles);

        for (const char* t : {"A", "B", "C"}) {
            model->addMessage(message(t, t));
        }
        const bool done =
            operation == "insert" ? model->insertRows(row, count) : model->removeRows(row, count);
        QCOMPARE(done, result);
        // The fetched column titles hides the harness method of the same name, hence the explicit
        // this.
        QCOMPARE(this->titles(), titles);
        if (operation == "insert" && result) {
            // Inserted rows are blank messages at level 0. Only the first new row is looked at.
            QCOMPARE(model->data(model->index(row), StatusBarMessageModel::LevelRole).toInt(), 0);
        }
    }

    void dataAndSetData()
    {
        // Category and state come from an attached server message. Row 0 has none and reports -1
        // for both, while row 1 passes on 6 and 4.
        auto server = std::make_shared<TavrixServerMsg>();
        server->category = 6;
        server->categoryState = 4;
        UiMsg withServer = message("S", "s", 1);
        withServer.setServerMessage(server);
        model->addMessage(message("A", "a", 2));
        model->addMessage(withServer);

        const QModelIndex first = model->index(0);
        QCOMPARE(model->data(first, StatusBarMessageModel::LevelRole).toInt(), 2);
        QCOMPARE(model->data(first, StatusBarMessageModel::TimestampRole).toDateTime(), STAMP);
        QCOMPARE(model->data(first, StatusBarMessageModel::CategoryRole).toInt(), -1);
        QCOMPARE(model->data(first, StatusBarMessageModel::CategoryStateRole).toInt(), -1);
        QCOMPARE(model->data(model->index(1), StatusBarMessageModel::CategoryRole).toInt(), 6);
        QCOMPARE(model->data(model->index(1), StatusBarMessageModel::CategoryStateRole).toInt(), 4);
        QVERIFY(!model->data(first, Qt::DisplayRole).isValid());
        // Row -1 and row 2 lie outside the two rows, and both must give an invalid QVariant
        // instead of reading past the list.
        QVERIFY(!model->data(model->index(-1), StatusBarMessageModel::TitleRole).isValid());
        QVERIFY(!model->data(model->index(2), StatusBarMessageModel::TitleRole).isValid());

        // Counts successful edits only. Of the four calls below, the category role and the missing
        // row are refused, which leaves two signals.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(model->setData(first, "New", StatusBarMessageModel::TitleRole));
        QVERIFY(model->setData(first, 0, StatusBarMessageModel::LevelRole));
        QVERIFY(!model->setData(first, 1, StatusBarMessageModel::CategoryRole));
        QVERIFY(!model->setData(model->index(5), "x", StatusBarMessageModel::TitleRole));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model->data(first, StatusBarMessageModel::TitleRole).toString(), QString("New"));

        const auto roles = model->roleNames();
        // The numbers start at Qt::UserRole + 1, which is 257. Views written in QML use the names,
        // so changing either side of a pair breaks a user of the model.
        QCOMPARE(roles.value(257), QByteArray("title"));
        QCOMPARE(roles.value(258), QByteArray("message"));
        QCOMPARE(roles.value(259), QByteArray("level"));
        QCOMPARE(roles.value(260), QByteArray("timestamp"));
        QCOMPARE(roles.value(261), QByteArray("category"));
        QCOMPARE(roles.value(262), QByteArray("categoryState"));
        QCOMPARE(model->flags(first), Qt::ItemFlags(Qt::ItemIsSelectable));
    }
};

// Gives the entry point produced by QTEST_GUILESS_MAIN its own name, so it does not clash with the
// main of another test in the same program.
#define main tavrix_qtest_StatusBarMessageModelTest
QTEST_GUILESS_MAIN(StatusBarMessageModelTest)
#undef main
#include "StatusBarMessageModelTest.moc"
