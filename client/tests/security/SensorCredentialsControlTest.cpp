// The sensor credentials control with a recording sender in place of the
// command client: the lidar list, staging, the vault import, the replies (on
// the GUI thread, however they arrive) and a missing command client.
#include "security/SensorCredentialsControl.h"

#include "SensorLocks.h"

#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"

#include <secure_vault/LidarSecureVaultManager.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using korvanta::qml::SensorCredentialsControl;
using korvanta::tavrix::JsonReplyFunc;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using korvanta::vault::lidar::CredentialInfo;
using korvanta::vault::lidar::LidarSecureVaultManager;

namespace {

// One command the control sent, with the callback that awaits its reply. Keeping the callback lets
// a case answer late, from another thread, or answer an older command.
struct Sent
{
    QJsonObject command;
    JsonReplyFunc reply;

    // Both read the shape {"command": {"id": ..., "params": {...}}}. QJson gives empty objects for
    // absent keys, so a malformed command shows up as an empty id, not as a crash.
    QString id() const { return command["command"].toObject()["id"].toString(); }
    QJsonObject params() const { return command["command"].toObject()["params"].toObject(); }
};

// Comparing its result with what the control sent works only while equal clear text encrypts to
// equal text, without a random part.
std::string encrypted(const std::string& clear)
{
    return LidarSecureVaultManager::getInstance().getEncryptedString(clear);
}

} // namespace

// The control is one shared instance, so staged edits and locks would pass from case to case if
// init did not reset them. Commands end up in sent through the recording sender, error texts in
// messages through the board, and answer() plays the transport's part.
class SensorCredentialsControlTest : public QObject
{
    Q_OBJECT

    UiMsgBoard board;
    QList<UiMsg> messages;
    QList<Sent> sent;
    QTemporaryDir folder;
    SensorCredentialsControl* control = SensorCredentialsControl::instance();

    // front (two hosts), back, side.
    void resetLidars()
    {
        control->updateSensorNames({{"10.0.0.1", "front"},
                                    {"10.0.0.2", "back"},
                                    {"10.0.0.3", "side"},
                                    {"10.0.0.4", "front"}});
        sent.clear();
        messages.clear();
    }

    // Answers the last command as the transport does, then lets the queued
    // handling run; false when no command was sent.
    [[nodiscard]] bool answer(const QString& reply, bool failed = false)
    {
        if (sent.isEmpty())
            return false;
        sent.last().reply(reply, failed);
        // The callback only queues its work for this thread, so without this call the control
        // would still show its state from before the reply.
        QCoreApplication::processEvents();
        return true;
    }

    QStringList names() { return sensorLocks(*control); }

    QStringList sentHosts(int index) const
    {
        QStringList hosts;
        for (const QJsonValue& lidar : sent[index].params()["Lidar"].toArray())
            hosts << lidar.toObject()["host"].toString();
        return hosts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        connect(
            &board, &UiMsgBoard::newMessage, this, [this](UiMsg m) { messages.append(m); },
            Qt::DirectConnection);
        // The recorder accepts a command but never replies by itself, so it stays pending until
        // the case answers. It serves all cases up to the last, which removes it.
        control->setJsonSender([this](const std::stringstream& text, JsonReplyFunc reply) {
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromStdString(text.str()));
            sent.append(Sent{document.object(), std::move(reply)});
            return true;
        });
    }

    // Qt Test calls init before each test function and again for each data row, so rows do not
    // depend on one another.
    void init() { resetLidars(); }

    void oneObjectPerName()
    {
        QCOMPARE(names(), (QStringList{"back", "front", "side"}));
        control->notifyHostAuthFailed("10.0.0.4");
        QCOMPARE(names(), (QStringList{"back", "front", "side"}));
        control->notifyHostAuthFailed("10.0.0.1");
        control->notifyHostAuthFailed("10.0.0.2");
        QCOMPARE(names(), (QStringList{"back+failed", "front+failed", "side"}));
        control->editSetSensorCredentialsByName("back", "admin", "Lidar#1");
        QSignalSpy creds(control, &SensorCredentialsControl::credsChanged);
        control->updateSensorNames({{"10.0.0.1", "front"}});
        QCOMPARE(names(), QStringList{"front"});
        // The staged edit went with the old list, and hasChanges says so.
        QVERIFY(!control->hasChanges());
        QCOMPARE(creds.count(), 1);
        QCOMPARE(control->sensorNames(), (QMap<QString, QString>{{"10.0.0.1", "front"}}));
    }

    void staging_data()
    {
        // Each step is a verb, a blank and an argument, run in order by staging(); the other
        // columns describe the state after the last step.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("hasChanges");
        QTest::newRow("set") << QStringList{"set front"}
                             << QStringList{"back", "front+secured", "side"} << true;
        // The removal replaces the staged set instead of cancelling it, so there is still a change
        // to send.
        QTest::newRow("set, remove") << QStringList{"set front", "remove front"}
                                     << QStringList{"back", "front", "side"} << true;
        QTest::newRow("listed") << QStringList{"list 10.0.0.2,10.0.0.4"}
                                << QStringList{"back+secured", "front", "side"} << false;
        QTest::newRow("listed, removed") << QStringList{"list 10.0.0.2", "remove back"}
                                         << QStringList{"back", "front", "side"} << true;
        QTest::newRow("staged, listed") << QStringList{"set side", "list 10.0.0.1"}
                                        << QStringList{"back", "front+secured", "side"} << false;
        // Here the result is the empty text, which means no host is secured; it must not be taken
        // for a missing result as in the last row.
        QTest::newRow("listed empty") << QStringList{"list 10.0.0.1", "list "}
                                      << QStringList{"back", "front", "side"} << false;
        QTest::newRow("listed unknown") << QStringList{"list 10.9.9.9,10.0.0.3"}
                                        << QStringList{"back", "front", "side+secured"} << false;
        // Without a result both the earlier list (side) and the staged edit (back) survive.
        QTest::newRow("reply without result")
            << QStringList{"list 10.0.0.3", "set back", "reply {\"reply\": \"FAIL\"}"}
            << QStringList{"back+secured", "front", "side+secured"} << true;
    }

    void staging()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        QFETCH(bool, hasChanges);
        for (const QString& step : steps) {
            const QString verb = step.section(' ', 0, 0);
            // Takes all that follows the first blank, so JSON with blanks of its own stays whole
            // and "list " gives an empty argument.
            const QString argument = step.section(' ', 1);
            if (verb == "set") {
                control->editSetSensorCredentialsByName(argument, "admin", "Lidar#1");
            } else if (verb == "remove") {
                control->editRemoveSensorCredentialsByName(argument);
            } else if (verb == "list") {
                control->sendGetSecuredSensorsList();
                QCOMPARE(sent.last().id(), QString("GetSensorsSecured"));
                QVERIFY(answer(QString(R"({"reply": "OK", "result": "%1"})").arg(argument)));
            } else {
                control->sendGetSecuredSensorsList();
                QVERIFY(answer(argument));
            }
        }
        QCOMPARE(names(), expected);
        QCOMPARE(control->hasChanges(), hasChanges);
    }

    void unknownOrEmptyArgumentsChangeNothing()
    {
        QSignalSpy list(control, &SensorCredentialsControl::sensorNameListChanged);
        QSignalSpy creds(control, &SensorCredentialsControl::credsChanged);
        control->editSetSensorCredentialsByName("nobody", "admin", "Lidar#1");
        control->editSetSensorCredentialsByName("front", "", "Lidar#1");
        control->editSetSensorCredentialsByName("front", "admin", "");
        control->editSetSensorCredentialsByName("", "admin", "Lidar#1");
        control->editRemoveSensorCredentialsByName("nobody");
        control->editRemoveSensorCredentialsByName("");
        QCOMPARE(list.count(), 0);
        QCOMPARE(creds.count(), 0);
        QVERIFY(!control->hasChanges());
        QVERIFY(!control->isSecure("nobody"));
    }

    void passwordsLeaveEncrypted()
    {
        // This call sends at once and by host, without staging; the next one waits for
        // applyChanges, which makes two commands in all.
        control->sendSetSensorCredentials("10.0.0.1", "admin", "Clear#Text1");
        control->editSetSensorCredentialsByName("back", "admin", "Clear#Text2");
        control->applyChanges();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].params()["Lidar"].toArray()[0].toObject()["password"].toString(),
                 QString::fromStdString(encrypted("Clear#Text1")));
        QCOMPARE(sent[1].params()["Lidar"].toArray()[0].toObject()["password"].toString(),
                 QString::fromStdString(encrypted("Clear#Text2")));
        // A single send's reply is only logged.
        QVERIFY(answer(R"({"reply": "OK"})"));
        sent.first().reply(R"({"reply": "OK"})", false);
        QCoreApplication::processEvents();
        QVERIFY(!control->hasChanges());
        QCOMPARE(names(), (QStringList{"back+secured", "front", "side"}));
    }

    void vaultImport()
    {
        const QString path = folder.filePath("lidar vault.dat");
        auto& vault = LidarSecureVaultManager::getInstance();
        vault.openSecureVault(path.toStdWString());
        for (const auto& [host, user] :
             {std::pair{"10.0.0.9", "nine"}, {"10.0.0.4", "four"}, {"10.0.0.2", "two"}})
            QVERIFY(
                vault.populateLidarCredentials(CredentialInfo{"", host, user, encrypted(user)}));
        QSignalSpy list(control, &SensorCredentialsControl::sensorNameListChanged);
        QSignalSpy creds(control, &SensorCredentialsControl::credsChanged);
        QSignalSpy file(control, &SensorCredentialsControl::fileNameChanged);
        control->readVault(QUrl::fromLocalFile(path).toString());
        QCOMPARE(list.count() + creds.count() + file.count(), 3);
        QCOMPARE(control->fileName(), QString("lidar vault.dat"));
        QCOMPARE(names(), (QStringList{"back+secured", "front+secured", "side"}));
        control->applyChanges();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sentHosts(0), (QStringList{"10.0.0.2", "10.0.0.4"}));
        const QJsonObject two = sent[0].params()["Lidar"].toArray()[0].toObject();
        QCOMPARE(two["user_name"].toString(), QString("two"));
        // The file already holds encrypted passwords, so they go out as they are; encrypting again
        // would give a different text.
        QCOMPARE(two["password"].toString(), QString::fromStdString(encrypted("two")));

        // An edit staged before the import wins over the file.
        resetLidars();
        control->editSetSensorCredentialsByName("back", "admin", "Lidar#1");
        control->readVault(QUrl::fromLocalFile(path).toString());
        control->applyChanges();
        QCOMPARE(sentHosts(0), (QStringList{"10.0.0.2", "10.0.0.4"}));
        QCOMPARE(sent[0].params()["Lidar"].toArray()[0].toObject()["user_name"].toString(),
                 QString("admin"));
        QVERIFY(messages.isEmpty());
    }

    void unreadableVault()
    {
        const QString path = folder.filePath("broken.dat");
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("0123456789abcdef0123456789abcdef");
        broken.close();
        QSignalSpy list(control, &SensorCredentialsControl::sensorNameListChanged);
        QSignalSpy creds(control, &SensorCredentialsControl::credsChanged);
        QSignalSpy file(control, &SensorCredentialsControl::fileNameChanged);
        control->readVault(QUrl::fromLocalFile(path).toString());
        // Three signals in all, as many as for a good import: listeners are told even though
        // nothing was staged.
        QCOMPARE(list.count() + creds.count() + file.count(), 3);
        QVERIFY(!control->hasChanges());
        QCOMPARE(control->fileName(), QString("broken.dat"));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].level(), 1);
        QVERIFY(messages[0].message().contains("broken.dat"));
    }

    void applyReplies_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("hasChanges");
        QTest::addColumn<QString>("followUp");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("set OK") << "set"
                                << R"({"reply": "OK"})" << false
                                << QStringList{"back+secured", "front", "side"} << false << ""
                                << "";
        // With the failure flag set the reply is the transport's own text, not JSON, and has to
        // reach the message unparsed.
        QTest::newRow("set, failure flag")
            << "set"
            << "Status 14: unavailable" << true << QStringList{"back+secured", "front", "side"}
            << true << ""
            << "Status 14: unavailable";
        QTest::newRow("set, FAIL") << "set"
                                   << R"({"reply": "FAIL", "error": "vault full"})" << false
                                   << QStringList{"back+secured", "front", "side"} << true << ""
                                   << "vault full";
        // A removal is done only when the reply is OK and host_removed is the text "true".
        QTest::newRow("remove OK") << "remove"
                                   << R"({"reply": "OK", "host_removed": "true"})" << false
                                   << QStringList{"back", "front", "side"} << false << ""
                                   << "";
        QTest::newRow("remove, not removed")
            << "remove"
            << R"({"reply": "OK", "host_removed": "false"})" << false
            << QStringList{"back", "front", "side"} << true << "GetSensorsSecured"
            << "";
        // A failed removal gives no message; the control asks for the list of secured sensors
        // again and keeps the edit staged meanwhile.
        QTest::newRow("remove, failure flag")
            << "remove"
            << "Status 4: deadline" << true << QStringList{"back", "front", "side"} << true
            << "GetSensorsSecured"
            << "";
    }

    void applyReplies()
    {
        QFETCH(QString, stage);
        QFETCH(QString, reply);
        QFETCH(bool, failed);
        QFETCH(QStringList, expected);
        QFETCH(bool, hasChanges);
        QFETCH(QString, followUp);
        QFETCH(QString, errorText);
        if (stage == "set") {
            control->editSetSensorCredentialsByName("back", "admin", "Lidar#1");
        } else {
            control->sendGetSecuredSensorsList();
            QVERIFY(answer(R"({"reply": "OK", "result": "10.0.0.2"})"));
            control->editRemoveSensorCredentialsByName("back");
        }
        control->applyChanges();
        // Counted before the reply, because handling the reply may itself send the follow-up.
        const int commands = sent.size();
        QVERIFY(answer(reply, failed));
        QCOMPARE(names(), expected);
        QCOMPARE(control->hasChanges(), hasChanges);
        QCOMPARE(sent.size(), commands + (followUp.isEmpty() ? 0 : 1));
        if (!followUp.isEmpty())
            QCOMPARE(sent.last().id(), followUp);
        if (errorText.isEmpty()) {
            QVERIFY(messages.isEmpty());
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].level(), 2);
            QVERIFY(messages[0].message().contains("10.0.0.2"));
            QVERIFY(messages[0].message().contains(errorText));
            // The edit is still staged: the next apply sends it again.
            control->applyChanges();
            QCOMPARE(sentHosts(sent.size() - 1), QStringList{"10.0.0.2"});
        }
    }

    void editStagedAfterTheSendStays()
    {
        control->editSetSensorCredentialsByName("back", "admin", "Lidar#1");
        control->editSetSensorCredentialsByName("side", "admin", "Lidar#1");
        control->applyChanges();
        control->editSetSensorCredentialsByName("back", "other", "Lidar#2");
        control->editSetSensorCredentialsByName("front", "admin", "Lidar#3");
        // The OK settles only what was sent and has not changed since, here side. back was staged
        // again and front came later, so both must remain.
        QVERIFY(answer(R"({"reply": "OK"})"));
        QVERIFY(control->hasChanges());
        control->applyChanges();
        QCOMPARE(sentHosts(1), (QStringList{"10.0.0.2", "10.0.0.1"}));
        QCOMPARE(sent[1].params()["Lidar"].toArray()[0].toObject()["user_name"].toString(),
                 QString("other"));
    }

    void repliesAreHandledOnTheGuiThread()
    {
        control->editSetSensorCredentialsByName("back", "admin", "Lidar#1");
        control->applyChanges();
        // Declared before watcher and so destroyed after it: the lambda holds a reference to this
        // variable for as long as the connection lives.
        QThread* signalled = nullptr;
        // Gone with the case, also when it fails: the control outlives it.
        QObject watcher;
        // A direct connection runs the lambda in the emitting thread. A queued one would run it
        // here in any event and hide a signal sent from the transport thread.
        const auto connection = connect(
            control, &SensorCredentialsControl::credsChanged, &watcher,
            [&signalled] { signalled = QThread::currentThread(); }, Qt::DirectConnection);
        std::thread transport([reply = sent.last().reply] { reply(R"({"reply": "OK"})", false); });
        transport.join();
        // The reply has been delivered, as join returned, but its handling still waits in this
        // thread's event queue; QTRY_VERIFY then runs the loop.
        QVERIFY(control->hasChanges());
        QTRY_VERIFY(!control->hasChanges());
        QCOMPARE(signalled, QThread::currentThread());
        disconnect(connection);
    }

    void previousObjectsLiveUntilTheEventLoopRuns()
    {
        const QList<QObject*> first = control->sensorNameList();
        QPointer<QObject> kept(first.first());
        const QList<QObject*> second = control->sensorNameList();
        QCOMPARE(first.size(), second.size());
        QVERIFY(first.first() != second.first());
        QCOMPARE(first.first()->property("name").toString(), QString("back"));
        // Sends just the deleteLater events, which processEvents would leave waiting here. They
        // destroy the first list's objects, released by the second call, and not the current ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(kept.isNull());
        QCOMPARE(second.first()->property("name").toString(), QString("back"));
    }

    // Last: it drops the recording sender.
    void withoutCommandClientNothingIsLost()
    {
        control->setJsonSender({});
        control->editSetSensorCredentialsByName("back", "admin", "Lidar#1");
        control->editRemoveSensorCredentialsByName("front");
        // Qt Test also fails the case if an announced message never comes, so these lines demand
        // one warning per kind of command.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("No command client.*SetSensorCredentials"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("No command client.*RemoveSensorCredentials"));
        control->applyChanges();
        QCoreApplication::processEvents();
        QVERIFY(control->hasChanges());
        QVERIFY(control->isSecure("back"));
        QVERIFY(sent.isEmpty());
    }
};

#define main tavrix_qtest_SensorCredentialsControlTest
// Runs on a QCoreApplication, without a GUI; the thread that runs main plays the GUI thread in the
// cases above.
QTEST_GUILESS_MAIN(SensorCredentialsControlTest)
#undef main
#include "SensorCredentialsControlTest.moc"
