// The "Security" section of the "Server" tab with the real server context and
// HTTP client, against the simulated server secured with an accounts file, as
// an administrator meets it in configuration mode: a new user that the
// section refuses itself (a name already listed) reaches the operator as one
// that the client's credential rules refuse (a weak password) does: an error
// in the status messages, which opens them, and nothing sent to the server.
// A user renamed and switched off in one APPLY ALL is so on the server, and
// the list and the settings shown after an APPLY ALL are the server's after
// the changes.
#include "ClientTestEnvironment.h"
#include "ContextTestStream.h"

#include "messages/StatusBarMessageModel.h"
#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::sim::SimHttpSecurity;

// Its own names: the folder's tests are compiled together.
namespace security_screens_test {
namespace {

const char* const TOKEN = "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e";
const QString ADMIN = QStringLiteral("operator1");
const QString ADMIN_PASSWORD = QStringLiteral("Operator#1");
const QString VIEWER = QStringLiteral("viewer01");

// The section as the "Server" tab holds it, beside the server context as the
// main window holds it.
const char* const SCENE = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
import "qrc:/gui/qml/security" as Screens
Window {
    width: 480; height: 900; visible: true
    Item { id: mainForm; signal launchAuthenticationPopup(string mode) }
    PointcloudContext { id: serverContext; objectName: "serverContext" }
    Screens.SecuritySettings { objectName: "security"; width: 480 }
}
)";

QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class SecurityScreensServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment;
    QTemporaryDir serverFiles;
    SimHttpSecurity http;
    tavrix_sim::SimStreamService stream{streamOptions()};
    korvanta::tavrix::sim::SimServer sim{"127.0.0.1", 0};
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    TavrixPointcloudContext* context = nullptr;
    QQuickItem* section = nullptr;

    QQuickItem* item(const char* alias) const
    {
        return section->property(alias).value<QQuickItem*>();
    }

    // The global settings the client has received, every one since the start.
    int settingsReceived = 0;

    // Whether no settings asked for are still on their way: the screens ask
    // for them on every user list, so the endpoint has accepted a request of
    // them after its last list, and the client has received as many as it
    // accepted.
    bool settingsAnswered() const
    {
        std::uint64_t lastList = 0;
        std::uint64_t lastSettings = 0;
        int accepted = 0;
        for (const auto& request : http.requestLog()) {
            if (!request.user) {
                continue;
            }
            const QStringList commands = QString::fromStdString(request.qAuth).split('\t');
            if (commands.contains(QStringLiteral("ListUsers"))) {
                lastList = request.number;
            }
            if (commands.contains(QStringLiteral("GetGlobalSettings"))) {
                lastSettings = request.number;
                ++accepted;
            }
        }
        return lastSettings >= lastList && settingsReceived >= accepted;
    }

    std::uint64_t lastRequest() const
    {
        const auto log = http.requestLog();
        return log.empty() ? 0 : log.back().number;
    }

    // The commands the endpoint received after request number `after`.
    QStringList commandsAfter(std::uint64_t after) const
    {
        QStringList commands;
        for (const auto& request : http.requestLog()) {
            if (request.number > after) {
                commands << QString::fromStdString(request.qAuth);
            }
        }
        return commands;
    }

    // The user commands of the requests after request number `after` that
    // the endpoint accepted, a request's joined by tabs, the requests' by
    // " | "; the lists and settings asked for left out.
    QString userCommandsAfter(std::uint64_t after) const
    {
        static const QStringList queries{"ListUsers", "GetGlobalSettings"};
        QStringList requests;
        for (const auto& request : http.requestLog()) {
            QStringList commands = QString::fromStdString(request.qAuth).split('\t');
            commands.erase(std::remove_if(commands.begin(), commands.end(),
                                          [](const QString& c) { return queries.contains(c); }),
                           commands.end());
            if (request.number > after && request.user && !commands.isEmpty()) {
                requests << commands.join('\t');
            }
        }
        return requests.join(QStringLiteral(" | "));
    }

    // The endpoint's accounts as "name:type:disabled", joined by spaces.
    QString heldAccounts() const
    {
        QStringList held;
        for (const auto& account : http.accounts()) {
            held << QStringLiteral("%1:%2:%3")
                        .arg(QString::fromStdString(account.name),
                             QString::fromStdString(account.type))
                        .arg(int(account.disabled));
        }
        return held.join(' ');
    }

    // A user list as the client received it, in the form of heldAccounts.
    static QString listedAccounts(const QVariantMap& users)
    {
        QStringList listed;
        for (auto user = users.cbegin(); user != users.cend(); ++user) {
            const QVariantMap fields = user.value().toMap();
            listed << QStringLiteral("%1:%2:%3")
                          .arg(user.key(), fields.value("userType").toString())
                          .arg(int(fields.value("enabled").toString() != "true"));
        }
        return listed.join(' ');
    }

    // Types text into a field of the section, in place of what it holds. A user list that
    // comes meanwhile makes the rows anew, and the field with them.
    void typeInto(QQuickItem* item, const QString& text)
    {
        const QPointer<QQuickItem> field(item);
        QTRY_VERIFY2(field && field->isEnabled() && field->isVisible(),
                     "a list made the rows anew");
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(field));
        QTRY_VERIFY2(field && field->hasActiveFocus(), "a list made the rows anew");
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text) {
            QTest::keyClick(window.get(), c.toLatin1());
        }
        QVERIFY2(field, "a list made the rows anew");
        QCOMPARE(field->property("text").toString(), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        environment = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment->isValid());
        QVERIFY(serverFiles.isValid());
        QFile accounts(serverFiles.filePath("accounts"));
        QVERIFY(accounts.open(QIODevice::WriteOnly));
        accounts.write(QStringLiteral("# name type password\n%1 Admin %2\n%3 Viewer Viewer#01\n")
                           .arg(ADMIN, ADMIN_PASSWORD, VIEWER)
                           .toUtf8());
        accounts.close();
        http.setAccounts(SimHttpSecurity::readAccounts(accounts.fileName().toStdString()));
        http.setSecured(true);
        http.setToken(TOKEN);
        stream.setToken(tavrix_sim::tokenFromHex(TOKEN));
        tavrix_sim::bindStreamToServer(sim, stream);
        sim.start();
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());

        engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine.get());
        component.setData(SCENE, QUrl(QStringLiteral("qrc:/gui/qml/SecurityScreensTestScene.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        context = window->findChild<TavrixPointcloudContext*>(QStringLiteral("serverContext"));
        section = window->findChild<QQuickItem*>(QStringLiteral("security"));
        QVERIFY(context && section);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        connect(HttpClient::instance(), &HttpClient::globalSettingsReceived, this,
                [this] { ++settingsReceived; });
        // Connected, logged in as the administrator and in configuration
        // mode, where the section asks for the users.
        QSignalSpy secured(context, &TavrixPointcloudContext::recievedSecuredState);
        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QTRY_VERIFY_WITH_TIMEOUT(!secured.isEmpty(), WAIT_MS);
        QCOMPARE(secured.first().first().toBool(), true);
        QSignalSpy connected(context, &TavrixPointcloudContext::dataConnected);
        QSignalSpy token(HttpClient::instance(), &HttpClient::securityTokenUpdate);
        HttpClient::instance()->logIn(ADMIN, ADMIN_PASSWORD);
        QTRY_VERIFY_WITH_TIMEOUT(!token.isEmpty(), WAIT_MS);
        // As the login pop-up does on the token.
        HttpClient::instance()->getSecured();
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::instance()->secured(), WAIT_MS);
        QSignalSpy configured(context, &TavrixPointcloudContext::switchedToConfigMode);
        context->switchToConfigMode();
        QTRY_VERIFY_WITH_TIMEOUT(!configured.isEmpty(), WAIT_MS);
        QCOMPARE(configured.first().first().toBool(), true);
        auto* users = section->property("userModel").value<QObject*>();
        QTRY_COMPARE_WITH_TIMEOUT(users->property("count").toInt(), 1, WAIT_MS);
        QVERIFY(section->setProperty("expanded", true));
        QVERIFY(section->setProperty("usersExpanded", true));
    }

    // The settings an earlier case's list brought may still be on their way
    // (the login's and configuration mode's list, for the first case): taken
    // in the next case they would count as its own, the reply to what it
    // asked.
    void init() { QTRY_VERIFY_WITH_TIMEOUT(settingsAnswered(), WAIT_MS); }

    // A case that failed half way leaves the endpoint as quick as it was,
    // the section's forms closed, and no edit of its rows (a refused name
    // stays on its row, unsent) to go with the next case's APPLY ALL: the
    // rows are made anew from a fresh list.
    void cleanup()
    {
        for (const char* command : {"RenameUser", "EnableUser", "EditGlobalSettings"}) {
            http.setReplyDelay(command, std::chrono::milliseconds(0));
        }
        section->setProperty("createFormOpen", false);
        section->setProperty("globalSettingsExpanded", false);
        if (section->property("configChanged").toBool()) {
            QSignalSpy listed(HttpClient::instance(), &HttpClient::userListReceived);
            QVERIFY(QMetaObject::invokeMethod(section->property("userModel").value<QObject*>(),
                                              "clear"));
            HttpClient::instance()->listUsers();
            QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), WAIT_MS);
            QVERIFY(!section->property("configChanged").toBool());
        }
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
        http.stop();
        sim.stop();
    }

    void refusedNewUserIsSeen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text"); // empty: the client's reason
        QTest::addColumn<bool>("formStays");
        QTest::newRow("a weak password") << "newcomer1"
                                         << "weakpass" << QString() << false;
        QTest::newRow("a listed name")
            << VIEWER << "Viewer#0001x"
            << QStringLiteral("User with username: viewer01 already exists.") << true;
        // Not listed on the screen: the server would make the administrator
        // a viewer with the new password.
        QTest::newRow("the administrator's name")
            << ADMIN << "Viewer#0001x"
            << QStringLiteral("User with username: operator1 already exists.") << true;
    }

    void refusedNewUserIsSeen()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, text);
        QFETCH(bool, formStays);
        StatusBarMessageModel* messages = StatusBarMessageModel::getInstance();
        messages->clearMessages();
        QSignalSpy added(messages, &StatusBarMessageModel::messageAdded);
        QSignalSpy refused(HttpClient::instance(), &HttpClient::lastRequestFailed);
        const std::uint64_t before = lastRequest();

        QQuickItem* addIcon = item("addUserIcon");
        QTRY_VERIFY(addIcon->isVisible() && addIcon->isEnabled());
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(addIcon));
        QTRY_VERIFY(section->property("createFormOpen").toBool());
        item("newUserInput")->setProperty("inputValue", name);
        item("newUserPasswordInput")->setProperty("inputValue", password);
        QQuickItem* addButton = item("createUserButton");
        QTRY_VERIFY(addButton->isEnabled() && addButton->isVisible());
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(addButton));

        if (text.isEmpty()) {
            QCOMPARE(refused.count(), 1);
            text = refused.at(0).at(0).toString();
        }
        // An error: the bottom bar opens the status messages for it.
        QTRY_COMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).toInt(), int(StatusBarMessageModel::ERR));
        const QModelIndex newest = messages->index(messages->rowCount() - 1);
        // Named by its server, as every message is.
        QCOMPARE(newest.data(StatusBarMessageModel::TitleRole).toString(),
                 QStringLiteral("Adding New User Failed [site]"));
        QCOMPARE(newest.data(StatusBarMessageModel::MessageRole).toString(), text);
        QCOMPARE(newest.data(StatusBarMessageModel::LevelRole).toInt(),
                 int(StatusBarMessageModel::ERR));
        QCOMPARE(section->property("createFormOpen").toBool(), formStays);
        if (formStays) {
            QVERIFY(item("newUserInput")->property("errorInInput").toBool());
            QCOMPARE(item("newUserInput")->property("errorText").toString(), text);
        }
        QVERIFY(!section->property("userBeingAdded").toBool());

        // Nothing of it reached the server: the client sends its requests
        // one after the other, and none came before a listing asked now. The
        // list is waited for until it came, so that it makes no rows anew
        // under the next case.
        QSignalSpy listed(HttpClient::instance(), &HttpClient::userListReceived);
        HttpClient::instance()->listUsers();
        QTRY_VERIFY_WITH_TIMEOUT(commandsAfter(before).contains(QStringLiteral("ListUsers")),
                                 WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(listed.count() > 0, WAIT_MS);
        for (const QString& command : commandsAfter(before)) {
            QVERIFY2(!command.startsWith(QStringLiteral("SetCredentials")), qPrintable(command));
        }
        QCOMPARE(heldAccounts(), QStringLiteral("operator1:Admin:0 viewer01:Viewer:0"));
        QCOMPARE(http.accounts().front().password, ADMIN_PASSWORD.toStdString());
    }

    // The viewer renamed and switched off in one APPLY ALL: the server
    // applies the request's commands in their order, so the switch names the
    // viewer by the new name. A name that another user holds (here the
    // administrator's own) is refused before anything is sent: the server
    // would refuse the rename, and the switch, naming the new name, would
    // switch that user off. The first list after the APPLY ALL shows the
    // users as the server holds them then, also when the server is slow to
    // apply the changes: a list asked for apart would come first, showing
    // the users as they were. A refused name is told at the row's name
    // field, and the row made anew from that list keeps it there, with the
    // switch that went unsent with it, until the operator edits the name.
    void renamedAndDisabledInOneApply_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("sent");     // empty: nothing
        QTest::addColumn<QString>("accounts"); // name:type:disabled
        QTest::addColumn<QString>("message");  // a warning, told at the row; empty: none
        QTest::newRow("a free name") << "viewer09"
                                     << "RenameUser:viewer01:viewer09\tEnableUser:viewer09:false"
                                     << "operator1:Admin:0 viewer09:Viewer:1" << QString();
        QTest::newRow("the administrator's name")
            << ADMIN << QString() << "operator1:Admin:0 viewer01:Viewer:0"
            << "User with username: operator1 already exists.";
    }

    void renamedAndDisabledInOneApply()
    {
        QFETCH(QString, newName);
        QFETCH(QString, sent);
        QFETCH(QString, accounts);
        QFETCH(QString, message);
        // A fresh list asks for the global settings: once they came after a
        // list holding the names, nothing asked before is in flight.
        HttpClient* client = HttpClient::instance();
        QStringList lists;
        bool settled = false;
        QObject guard;
        connect(client, &HttpClient::userListReceived, &guard, [&](const QVariantMap& users) {
            settled = false;
            lists << listedAccounts(users);
        });
        connect(client, &HttpClient::globalSettingsReceived, &guard, [&] { settled = true; });
        http.setAccounts({{ADMIN.toStdString(), "Admin", ADMIN_PASSWORD.toStdString()},
                          {VIEWER.toStdString(), "Viewer", "Viewer#01"}});
        client->listUsers();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return settled && !lists.isEmpty() &&
                       lists.last() == QStringLiteral("operator1:Admin:0 viewer01:Viewer:0");
            },
            WAIT_MS));
        auto* repeater = section->property("userRepeater").value<QQuickItem*>();
        QQuickItem* row = nullptr;
        QVERIFY(QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, row),
                                          Q_ARG(int, 0)));
        QVERIFY(row && row->property("modelName").toString() == VIEWER);
        StatusBarMessageModel* messages = StatusBarMessageModel::getInstance();
        messages->clearMessages();
        const std::uint64_t before = lastRequest();

        QVERIFY(row->setProperty("expanded", true));
        auto* enableSwitch = row->property("enableSwitch").value<QQuickItem*>();
        typeInto(row->property("nameField").value<QQuickItem*>(), newName);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(enableSwitch));
        QTRY_VERIFY(!enableSwitch->property("checked").toBool());
        QVERIFY(section->property("configChanged").toBool());
        QSignalSpy renamed(client, &HttpClient::userRenamed);
        lists.clear();
        settled = false;
        const std::chrono::milliseconds slow(500);
        http.setReplyDelay("RenameUser", slow);
        http.setReplyDelay("EnableUser", slow);
        QVERIFY(QMetaObject::invokeMethod(section, "applyChanges"));

        QVERIFY(QTest::qWaitFor([&] { return settled; }, WAIT_MS));
        QCOMPARE(lists, QStringList{accounts});
        QCOMPARE(heldAccounts(), accounts);
        QCOMPARE(userCommandsAfter(before), sent);
        // What the request's reply told is in with the list.
        QCOMPARE(renamed.count(), sent.isEmpty() ? 0 : 1);
        auto* users = section->property("userModel").value<QObject*>();
        QCOMPARE(users->property("count").toInt(), 1);
        QVERIFY(QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, row),
                                          Q_ARG(int, 0)));
        QCOMPARE(row->property("modelName").toString(),
                 accounts.section(' ', 1).section(':', 0, 0));
        QCOMPARE(row->property("modelEnabled").toBool(), accounts.endsWith(":0"));
        // The refusal is told; an applied change tells nothing.
        QStringList told;
        for (int i = 0; i < messages->rowCount(); ++i) {
            const QModelIndex index = messages->index(i);
            if (index.data(StatusBarMessageModel::LevelRole).toInt() !=
                int(StatusBarMessageModel::INFO)) {
                told << index.data(StatusBarMessageModel::MessageRole).toString();
            }
        }
        QCOMPARE(told, message.isEmpty() ? QStringList() : QStringList{message});
        // The row as the operator sees it: the server's name, applied, or
        // the refused one, unsent, with its refusal under it.
        auto* nameField = row->property("nameField").value<QQuickItem*>();
        auto* bubble = row->property("nameBubble").value<QQuickItem*>();
        QVERIFY(nameField && bubble);
        QCOMPARE(nameField->property("text").toString(), newName);
        QCOMPARE(bubble->isVisible(), !message.isEmpty());
        QCOMPARE(bubble->property("text").toString(), message);
        QCOMPARE(row->property("enableSwitch").value<QQuickItem*>()->property("checked").toBool(),
                 false);
        QCOMPARE(section->property("configChanged").toBool(), !message.isEmpty());
        if (!message.isEmpty()) {
            typeInto(nameField, QStringLiteral("viewer1"));
            QVERIFY(!bubble->isVisible());
        }
    }

    // Global settings changed alone: the settings shown after the APPLY ALL
    // are those the server holds after the change, also when it is slow to
    // apply it (asked for apart, they came first, and the field went back to
    // the old number of days).
    void settingsShownAsApplied()
    {
        HttpClient* client = HttpClient::instance();
        QList<QVariantMap> received;
        QObject guard;
        connect(client, &HttpClient::globalSettingsReceived, &guard,
                [&](const QVariantMap& settings) { received << settings; });
        http.setGlobalSettings({true, true, 365});
        client->getGlobalSettings();
        QVERIFY(QTest::qWaitFor([&] { return !received.isEmpty(); }, WAIT_MS));
        QCOMPARE(received.last().value("expiry").toInt(), 365);
        QVERIFY(section->setProperty("globalSettingsExpanded", true));
        auto* days = item("daysField");
        QTRY_COMPARE(days->property("text").toString(), QStringLiteral("365"));
        // As an operator's edit of the field.
        QVERIFY(days->setProperty("text", QStringLiteral("30")));
        QVERIFY(QMetaObject::invokeMethod(days, "textEdited"));
        QVERIFY(section->property("globalSettingsChanged").toBool());
        const std::uint64_t before = lastRequest();
        received.clear();
        http.setReplyDelay("EditGlobalSettings", std::chrono::milliseconds(500));
        QVERIFY(QMetaObject::invokeMethod(section, "applyChanges"));

        QVERIFY(QTest::qWaitFor([&] { return !received.isEmpty(); }, WAIT_MS));
        QCOMPARE(received.first().value("expiry").toInt(), 30);
        QCOMPARE(http.globalSettings().expiry, 30);
        QCOMPARE(days->property("text").toString(), QStringLiteral("30"));
        QVERIFY(userCommandsAfter(before).startsWith(QStringLiteral("EditGlobalSettings:")));
    }
};

} // namespace security_screens_test

#define main tavrix_qtest_SecurityScreensServerTest
QTEST_MAIN(security_screens_test::SecurityScreensServerTest)
#undef main
#include "SecurityScreensServerTest.moc"
