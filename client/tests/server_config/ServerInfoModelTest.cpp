/*
 * Drives the server list model through additions, removals, edits and simulated restarts, and
 * compares what it holds in memory, what it signals to views and what it writes to the INI file.
 * Additions and removals reach both the rows and the file, whereas setData() and the generic row
 * calls stay in memory. The file keeps one group per server name and a separate list of names,
 * oldest first, from which the last server is chosen. The DOWNLOADS variable ties model and file
 * together, so it is set before a model is built; building another one in the same folder stands
 * for a restart.
 */
#include "server_config/ServerInfoModel.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test starts with a user data folder of its own (DOWNLOADS), so the
// first model of a test sees no INI file; every change runs under Qt's model
// contract checker.
class ServerInfoModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<ServerInfoModel> model;
    // Watches the model without owning it. Declared after the model, it is also destroyed before
    // it.
    std::unique_ptr<QAbstractItemModelTester> tester;

    void newModel()
    {
        // The old tester goes before the model it observes is replaced. The new model reads the
        // INI file of the current folder, so whatever lived only in memory is lost here. QtTest
        // mode turns a breach of the model contract into a test failure.
        tester.reset();
        model = std::make_unique<ServerInfoModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    QStringList column(int role) const
    {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row) {
            values << model->data(model->index(row), role).toString();
        }
        return values;
    }

    QStringList names() const { return column(ServerInfoModel::NameRole); }

    // QSettings cannot be copied; returning it works because C++17 constructs the temporary
    // directly in the caller's variable.
    QSettings ini() const
    {
        return QSettings(folder->path() + "/tavrix_client_settings.ini", QSettings::IniFormat);
    }

    QStringList storedGroups() const
    {
        QSettings settings(folder->path() + "/tavrix_client_settings.ini", QSettings::IniFormat);
        settings.beginGroup("SERVERINFO");
        return settings.childGroups();
    }

    QStringList storedOrder() const
    {
        // The order list is a top-level key outside SERVERINFO. Its last name is the most recently
        // added server.
        QSettings settings(folder->path() + "/tavrix_client_settings.ini", QSettings::IniFormat);
        return settings.value("ServerConnectedOrder").toStringList();
    }

private Q_SLOTS:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        qputenv("DOWNLOADS", (folder->path() + "/").toLocal8Bit());
        newModel();
    }

    void cleanup()
    {
        // The tester must not outlive its model, and the folder goes last because it deletes the
        // INI file the model works with.
        tester.reset();
        model.reset();
        folder.reset();
    }

    void firstStartIsEmptyAndSelectsNothing()
    {
        QSignalSpy selected(model.get(), &ServerInfoModel::lastServerSelected);
        QCOMPARE(model->rowCount(), 0);
        model->connectToLastServer();
        QCOMPARE(selected.count(), 0);
        QVERIFY(!model->containsServerName(""));
        // On an empty model index(0) is invalid, and data() answers with an invalid QVariant.
        QVERIFY(!model->data(model->index(0), ServerInfoModel::NameRole).isValid());
    }

    void oneAddressKeepsOnlyTheNewestName()
    {
        model->addServerInfo("A", "10.0.0.1", "17177", false);
        model->addServerInfo("C", "10.0.0.2", "17177", false);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        // B takes over the address of A, so A disappears with one row removal. Rows are sorted by
        // name, giving B, C, while the stored order goes from A, C to C, B.
        model->addServerInfo("B", "10.0.0.1", "17177", true);

        QCOMPARE(names(), (QStringList{"B", "C"}));
        QCOMPARE(model->data(model->index(0), ServerInfoModel::ConnectedRole).toBool(), true);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(storedGroups(), (QStringList{"B", "C"}));
        QCOMPARE(storedOrder(), (QStringList{"C", "B"}));
        QVERIFY(!model->containsServerName("A"));
        QVERIFY(model->containsServerIP("10.0.0.1"));
    }

    void addingAKnownNameReplacesItsAddressAndMovesItLast()
    {
        model->addServerInfo("lab", "10.0.0.1", "17177", false);
        model->addServerInfo("hall", "10.0.0.2", "17177", false);
        // The name is the key, so this updates "lab" instead of adding a third server. The stored
        // order lab, hall becomes hall, lab.
        model->addServerInfo("lab", "lab.example", "9000", false);

        QCOMPARE(names(), (QStringList{"hall", "lab"}));
        QCOMPARE(column(ServerInfoModel::IpRole), (QStringList{"10.0.0.2", "lab.example"}));
        QCOMPARE(column(ServerInfoModel::PortRole), (QStringList{"17177", "9000"}));
        QCOMPARE(storedOrder(), (QStringList{"hall", "lab"}));
        QVERIFY(!model->containsServerIP("10.0.0.1"));

        QSettings settings = ini();
        QCOMPARE(settings.value("SERVERINFO/lab/ServerIP").toString(), QString("lab.example"));
        QCOMPARE(settings.value("SERVERINFO/lab/ServerPort").toString(), QString("9000"));
    }

    void namesSortByCodeUnitsAndCaseMatters()
    {
        const QStringList added{"lab2", "lab", "Lab", "Zeta", "alpha"};
        int address = 1;
        for (const QString& name : added) {
            // Each name gets an address of its own, since a repeated one would push out the
            // earlier server.
            model->addServerInfo(name, QString("10.0.0.%1").arg(address++), "17177", false);
        }
        // Upper-case letters have smaller code units than lower-case ones, so "Zeta" comes before
        // "alpha"; "lab" precedes "lab2" as its prefix.
        QCOMPARE(names(), (QStringList{"Lab", "Zeta", "alpha", "lab", "lab2"}));
        QVERIFY(model->containsServerName("Lab"));
        QVERIFY(!model->containsServerName("LAB"));
        // Addresses are compared whole, so the beginning of a stored one does not match.
        QVERIFY(!model->containsServerIP("10.0.0"));

        // Without a name there is no key to keep it under.
        model->addServerInfo("", "10.0.0.1", "17177", false);
        // The nameless entry uses the address of "lab2", the first name added. It has to be
        // refused before the rule of one name per address applies, or "lab2" would be lost.
        QCOMPARE(model->rowCount(), 5);
        QVERIFY(model->containsServerName("lab2"));
        QCOMPARE(storedGroups().size(), 5);
    }

    void restartLoadsTheFileOrderAndForgetsConnections()
    {
        model->addServerInfo("b", "10.0.0.2", "1", true);
        model->addServerInfo("a", "10.0.0.1", "2", true);
        newModel();

        QStringList fileOrder = storedGroups();
        // Loaded rows keep the order of the groups in the file and are not sorted on loading.
        QCOMPARE(names(), fileOrder);
        for (int row = 0; row < model->rowCount(); ++row) {
            QCOMPARE(model->data(model->index(row), ServerInfoModel::ConnectedRole).toBool(),
                     false);
        }
        // The most recent server, not the first row.
        QSignalSpy selected(model.get(), &ServerInfoModel::lastServerSelected);
        // Marking "b" as connected does not make it the most recent server: the stored order is
        // still b, a, so "a" is selected.
        model->setServerConnected("b", true);
        model->connectToLastServer();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0), (QVariantList{"a", "10.0.0.1", "2"}));
    }

    void unsortedRowsFromTheFileAreSortedByTheNextAddition()
    {
        // Group order in the file is Qt's; write one that is not by name.
        {
            // The inner scope destroys the settings object, which writes the file before the next
            // model loads it.
            QSettings settings = ini();
            settings.setValue("SERVERINFO/m/ServerIP", "10.0.0.3");
            settings.setValue("SERVERINFO/z/ServerIP", "10.0.0.2");
            settings.setValue("SERVERINFO/a/ServerIP", "10.0.0.1");
        }
        newModel();
        const QStringList loaded = names();
        QCOMPARE(loaded.size(), 3);

        // A rename in memory leaves the rows out of order too.
        QVERIFY(model->setData(model->index(loaded.indexOf("a")), "y", ServerInfoModel::NameRole));
        // The names were taken before the rename, so "a" still finds the row now called "y". The
        // persistent index has to follow that row when the addition sorts the list; its unchanged
        // address proves it is the same server.
        QPersistentModelIndex yRow = model->index(loaded.indexOf("a"));
        model->addServerInfo("k", "10.0.0.9", "17177", false);
        QCOMPARE(names(), (QStringList{"k", "m", "y", "z"}));
        QVERIFY(yRow.isValid());
        QCOMPARE(yRow.data(ServerInfoModel::NameRole).toString(), QString("y"));
        QCOMPARE(yRow.data(ServerInfoModel::IpRole).toString(), QString("10.0.0.1"));
    }

    void lastServerIsSkippedWhenItsEntryIsGone()
    {
        QSignalSpy selected(model.get(), &ServerInfoModel::lastServerSelected);
        {
            QSettings settings = ini();
            settings.setValue("SERVERINFO/a/ServerIP", "10.0.0.1");
            settings.setValue("ServerConnectedOrder", QStringList{"a", "gone"});
        }
        newModel();
        model->connectToLastServer();
        QCOMPARE(selected.count(), 0);
    }

    // Views learn of every removal, also of a row whose INI group was
    // deleted by hand.
    void removalsAreAnnounced()
    {
        model->addServerInfo("a", "10.0.0.1", "17177", false);
        model->addServerInfo("b", "10.0.0.2", "17177", false);
        {
            QSettings settings = ini();
            settings.remove("SERVERINFO/a");
        }
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        // The model still holds the row although its group is gone. Removal therefore goes by the
        // row and must signal it and clear the stored order even with nothing left to delete in
        // SERVERINFO.
        model->removeServer("a");
        QCOMPARE(removed.count(), 1);
        QCOMPARE(names(), QStringList{"b"});
        QCOMPARE(storedOrder(), QStringList{"b"});

        model->removeServer("b");
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(storedGroups().isEmpty());
        QVERIFY(storedOrder().isEmpty());

        // An unknown name changes nothing and signals nothing.
        model->removeServer("unknown");
        QCOMPARE(removed.count(), 2);
    }

    void connectedRowsAreNotEditable()
    {
        model->addServerInfo("a", "10.0.0.1", "17177", false);
        model->addServerInfo("b", "10.0.0.2", "17177", false);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        // Rows are sorted by name, so "b" is row 1. Connecting it emits one change and takes away
        // its editable flag, while row 0 keeps its own.
        model->setServerConnected("b", true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(model->flags(model->index(1)), Qt::ItemFlags(Qt::ItemIsSelectable));
        QCOMPARE(model->flags(model->index(0)),
                 Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable));
        model->setServerConnected("nobody", true);
        QCOMPARE(changed.count(), 1);
    }

    void setDataChangesMemoryOnly()
    {
        model->addServerInfo("a", "10.0.0.1", "17177", false);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

        // The expected text has to be registered before the call that logs it, and the test fails
        // if it never appears. The role is one past the last: 260 + 1 = 261.
        QTest::ignoreMessage(QtDebugMsg, "ServerInfoModel role: 261  does not exist.");
        QVERIFY(!model->setData(model->index(0), "x", ServerInfoModel::ConnectedRole + 1));
        // There is one row, so index(1) is invalid and the edit is refused without a signal.
        QVERIFY(!model->setData(model->index(1), "x", ServerInfoModel::NameRole));
        QCOMPARE(changed.count(), 0);

        QVERIFY(model->setData(model->index(0), "renamed", ServerInfoModel::NameRole));
        QVERIFY(model->setData(model->index(0), 1, ServerInfoModel::ConnectedRole));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(names(), QStringList{"renamed"});
        // The integer 1 was written, but the model keeps the flag as a bool and returns true.
        QCOMPARE(model->data(model->index(0), ServerInfoModel::ConnectedRole), QVariant(true));
        // The group keeps the old name, so a restart would bring "a" back.
        QCOMPARE(storedGroups(), QStringList{"a"});
    }

    void genericRowEditing()
    {
        QVERIFY(model->insertRows(0, 2));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(names(), (QStringList{"", ""}));
        // An insertion beyond the end is refused: position 5 with 2 rows.
        QVERIFY(!model->insertRows(5, 1));
        // The count is cut to what exists: from row 1 of 2, asking for 5 removes one. Row 1 is
        // then past the end, so the next removal fails.
        QVERIFY(model->removeRows(1, 5));
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(!model->removeRows(1, 1));
        QVERIFY(storedGroups().isEmpty());
    }

    void rolesAreNamedForQml()
    {
        // The roles are checked as plain numbers, counted from Qt::UserRole + 1 = 257, so that
        // reordering the enum is noticed here.
        const auto roles = model->roleNames();
        QCOMPARE(roles.value(257), QByteArray("name"));
        QCOMPARE(roles.value(258), QByteArray("ip"));
        QCOMPARE(roles.value(259), QByteArray("port"));
        QCOMPARE(roles.value(260), QByteArray("connected"));
    }
};

// Renames the main() the macro defines, as the test's entry function.
#define main tavrix_qtest_ServerInfoModelTest
QTEST_GUILESS_MAIN(ServerInfoModelTest)
#undef main
#include "ServerInfoModelTest.moc"
