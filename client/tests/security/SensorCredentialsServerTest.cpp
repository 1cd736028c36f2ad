// The sensor credentials control against the simulated server through the
// command client: the server's vault, the control's locks and the lidars that
// fail authentication until their credentials are set.
#include "ClientHarness.h"

#include "security/SensorCredentialsControl.h"

#include "SensorLocks.h"

#include <logging_manager/LoggingManager.h>
#include <secure_vault/LidarSecureVaultManager.h>

#include <QtTest>

#include <memory>

using korvanta::qml::SensorCredentialsControl;
using korvanta::tavrix::sim::SimFault;
using korvanta::tavrix::sim::SimState;
using korvanta::vault::lidar::LidarSecureVaultManager;

// Every test builds its own harness, but the control and the vault are singletons of the process
// and live through all of them. The simulated server stores into the same vault the tests read
// directly, so whatever a test leaves there is visible to the next one until cleanup() empties it.
class SensorCredentialsServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientHarness> h;
    SensorCredentialsControl* control = SensorCredentialsControl::instance();

    // "host user password" of every entry of the server's vault.
    static QStringList vaultContent()
    {
        // The list gives the host and user, and the password takes a second lookup by host.
        // Entries keep the order in which the vault returns them, and the comparisons rely on it.
        auto& vault = LidarSecureVaultManager::getInstance();
        QStringList entries;
        for (const auto& entry : vault.getLidarCredentialsList()) {
            entries << QString::fromStdString(entry.host + " " + entry.user_name + " " +
                                              vault.getUserAndPwd(entry.host)->second);
        }
        return entries;
    }

    QStringList locks() { return sensorLocks(*control); }

    // Whether the staged changes were applied within the harness's wait.
    [[nodiscard]] bool applyAndWait()
    {
        control->applyChanges();
        // Edits stay staged until the server has accepted them, so an empty stage stands for a
        // successful reply. False means that the wait ran out, for instance because the server
        // refused.
        return ClientHarness::waitUntil([this] { return !control->hasChanges(); });
    }

private Q_SLOTS:
    // The command lines the log must keep free of passwords.
    void initTestCase()
    {
        LoggingManager::getInstance().addLogger("TavrixClient", LogLevel::debug);
    }

    void init()
    {
        // The simulated state has to be in place before connectToSim() at the end, because the
        // first authentication failure is reported without any further request from the test.
        h = std::make_unique<ClientHarness>();
        // init() runs before each test function, so the one test that needs a guarded lidar is
        // recognised by its name. Renaming that function means changing this string too.
        if (QByteArray(QTest::currentTestFunction()) ==
            "markedLidarFailsUntilItsCredentialsAreSet") {
            h->sim.update([](SimState& state) {
                state.lidarCredentials = {{"10.0.0.2", "lidaruser", "Lidar#1"}};
            });
        }
        // What the credentials panel does with the server context's report.
        connect(h->client->messageBroker(),
                &korvanta::tavrix::ServerMessageBroker::sensorAuthFailed, control,
                &SensorCredentialsControl::notifyHostAuthFailed, Qt::QueuedConnection);
        // The edits name lidars while the vault is keyed by host, so the control needs this
        // mapping before a test stages anything.
        control->updateSensorNames({{"10.0.0.1", "lidar_1"}, {"10.0.0.2", "lidar_2"}});
        QVERIFY(h->connectToSim());
    }

    void cleanup()
    {
        // The harness goes first, so no client or simulator is still running while the vault is
        // emptied. faultOnSetKeepsTheEdits() counts on starting with an empty vault.
        h.reset();
        for (const auto& entry : LidarSecureVaultManager::getInstance().getLidarCredentialsList())
            LidarSecureVaultManager::getInstance().removeCredentialInfo(entry.host);
    }

    void setListRemove()
    {
        control->editSetSensorCredentialsByName("lidar_1", "one", "One#0001");
        control->editSetSensorCredentialsByName("lidar_2", "lidaruser", "Lidar#1");
        QVERIFY(applyAndWait());
        QCOMPARE(vaultContent(),
                 (QStringList{"10.0.0.1 one One#0001", "10.0.0.2 lidaruser Lidar#1"}));
        control->updateSensorNames({{"10.0.0.1", "lidar_1"}, {"10.0.0.2", "lidar_2"}});
        control->sendGetSecuredSensorsList();
        // The list comes back asynchronously. Waiting for lidar_1 is enough, since the same list
        // also closes the lock of lidar_2.
        QVERIFY(ClientHarness::waitUntil([this] { return control->isSecure("lidar_1"); }));
        QCOMPARE(locks(), (QStringList{"lidar_1+secured", "lidar_2+secured"}));

        // A removal is staged like a set and takes effect on apply. The lock opens without the
        // list being requested again.
        control->editRemoveSensorCredentialsByName("lidar_1");
        QVERIFY(applyAndWait());
        QCOMPARE(vaultContent(), QStringList{"10.0.0.2 lidaruser Lidar#1"});
        QCOMPARE(locks(), (QStringList{"lidar_1", "lidar_2+secured"}));
        // Clear passwords never travel: the sim saw only encrypted ones, and
        // the client's log shows neither form.
        const QString sealed = QString::fromStdString(
            LidarSecureVaultManager::getInstance().getEncryptedString("One#0001"));
        // Finding the encrypted form relies on the same password encrypting to the same text each
        // time. Only the command that sets lidar_1 carries it, hence a count of 1; the removal
        // sends no password.
        int sent = 0;
        for (const auto& command : h->sim.jsonCommands()) {
            QVERIFY2(command.text.find("One#0001") == std::string::npos, command.text.c_str());
            sent += command.text.find(sealed.toStdString()) != std::string::npos;
        }
        QCOMPARE(sent, 1);
        const QStringList logged = h->clientLogTexts();
        // This check gives the next two their meaning: the command was logged, so an empty filter
        // shows a withheld password and not a missing log line.
        QVERIFY(!logged.filter("SetSensorCredentials").isEmpty());
        QVERIFY(logged.filter("One#0001").isEmpty());
        QVERIFY(logged.filter(sealed).isEmpty());
    }

    void faultOnSetKeepsTheEdits()
    {
        SimFault fault;
        fault.code = grpc::StatusCode::UNAVAILABLE;
        fault.message = "vault offline";
        h->sim.setJsonFault("SetSensorCredentials", fault);
        control->editSetSensorCredentialsByName("lidar_1", "one", "One#0001");
        control->applyChanges();
        // applyAndWait() would only time out here, as the edits are meant to stay. The message to
        // the user marks the end of the failed attempt instead.
        QVERIFY(ClientHarness::waitUntil([this] {
            return h->uiMessageLines().filter("The server did not set the credentials").size() == 1;
        }));
        QVERIFY(control->hasChanges());
        QCOMPARE(vaultContent(), QStringList());
        h->sim.clearFaults();
        h->sim.setJsonFault("SetSensorCredentials", SimFault{});
        // The retry stages nothing new; the edit kept from the failed attempt is what gets sent.
        QVERIFY(applyAndWait());
        QCOMPARE(vaultContent(), QStringList{"10.0.0.1 one One#0001"});
    }

    void markedLidarFailsUntilItsCredentialsAreSet()
    {
        QVERIFY(ClientHarness::waitUntil([this] { return locks().contains("lidar_2+failed"); }));
        const auto relist = [this] {
            control->updateSensorNames({{"10.0.0.1", "lidar_1"}, {"10.0.0.2", "lidar_2"}});
        };
        relist();
        // The server stores a wrong password without complaint, so the apply succeeds and the lock
        // closes. Only the lidar refuses it, which gives "+secured+failed": secured means that
        // credentials are stored, not that they are right.
        control->editSetSensorCredentialsByName("lidar_2", "lidaruser", "wrong#01");
        QVERIFY(applyAndWait());
        QVERIFY(ClientHarness::waitUntil(
            [this] { return locks().contains("lidar_2+secured+failed"); }));

        relist();
        control->editSetSensorCredentialsByName("lidar_2", "lidaruser", "Lidar#1");
        QVERIFY(applyAndWait());
        // Pushes arrive in order: once the marker is in, so is any failure
        // sent before it, and its queued report reaches the control next.
        korvanta::tavrix::protobuf::ServerMessage marker;
        marker.mutable_general_msg();
        marker.set_content("marker");
        h->sim.pushServerMessage(marker);
        QVERIFY(ClientHarness::waitUntil(
            [this] { return !h->log.argsOf("brokerMessage").filter("marker").isEmpty(); }));
        // The failure signal is connected as queued, so its slot runs only when events are
        // processed. Without this call a late failure could still be waiting while the locks are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(locks(), (QStringList{"lidar_1", "lidar_2+secured"}));
    }
};

// QTEST_GUILESS_MAIN writes a main() that runs the class under a QCoreApplication. The define
// gives that function a name of its own, so it does not clash with another main() at link time.
#define main tavrix_qtest_SensorCredentialsServerTest
QTEST_GUILESS_MAIN(SensorCredentialsServerTest)
#undef main
#include "SensorCredentialsServerTest.moc"
