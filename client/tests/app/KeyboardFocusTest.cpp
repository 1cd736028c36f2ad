// Where the operator's typing goes in the main window: to what the screens
// show, never to a field that its tab or its panel has hidden. The real main
// window against a secured simulated server on loopback, keys and clicks sent
// to the window as the operator's come.
#include "../server_context/ContextTestStream.h"
#include "ClientTestEnvironment.h"
#include "LoopbackPorts.h"
#include "MainWindowHarness.h"

#include "scene/TavrixRootEntity.h"
#include "security/HttpClient.h"
#include "server_context/TavrixPointcloudContext.h"
#include "sim_server/SimDemoState.h"
#include "sim_server/SimHttpSecurity.h"
#include "sim_server/SimServer.h"
#include "tavrix_client/TavrixClient.h"
#include "zone_detector/Zone3dBase.h"
#include "zones/ZoneBackend.h"

#include <QApplication>
#include <QPointer>
#include <QQuickItem>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>

using korvanta::tavrix::http_client::HttpClient;
using korvanta::tavrix::sim::SimHttpSecurity;
using korvanta::tavrix::sim::SimServer;
using korvanta::tavrix::sim::SimState;
using tavrix_ui::ZoneBackend;

class KeyboardFocusTest : public QObject
{
    Q_OBJECT

    static inline const QString GATE = QStringLiteral("Gate");
    static constexpr const char* ADMIN = "admin1";
    static constexpr const char* ADMIN_PASSWORD = "Adm1n!pass";

    // How a focused field leaves the screen.
    enum class Hide { OtherTab, PanelClosed };
    // A section that closes over a focused field of its own.
    enum Section { GLOBAL_SETTINGS, SECURITY, ZONE_ROW };

    std::unique_ptr<ClientTestEnvironment> client;
    SimHttpSecurity http;
    SimServer sim{"127.0.0.1", 0};
    // The event zone lists that came back from the server since the command
    // connection of the test's window started.
    int eventListsIn = 0;
    QMetaObject::Connection eventListsCount;

    static QQuickItem* quickItem(QObject* object) { return qobject_cast<QQuickItem*>(object); }

    // The visual item of that name below item (delegates and the items of
    // a component have no object parent to be found by).
    static QQuickItem* itemNamed(QQuickItem* item, const QString& name)
    {
        if (!item || item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = itemNamed(child, name))
                return found;
        }
        return nullptr;
    }

    static bool isText(const QQuickItem* item)
    {
        return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    }

    // The text fields below item that take typing: shown, enabled, writable.
    static void collectFields(QQuickItem* item, QList<QQuickItem*>& found)
    {
        if (isText(item) && item->isVisible() && item->isEnabled() &&
            !item->property("readOnly").toBool())
            found << item;
        for (QQuickItem* child : item->childItems())
            collectFields(child, found);
    }

    // The text of every text field below item, shown or not (rows may go
    // meanwhile, with a list that comes in).
    static void collectTexts(QQuickItem* item, QList<QPair<QPointer<QQuickItem>, QString>>& texts)
    {
        if (isText(item))
            texts << qMakePair(QPointer<QQuickItem>(item), item->property("text").toString());
        for (QQuickItem* child : item->childItems())
            collectTexts(child, texts);
    }

    // A field's place for a message: the object names from the page down.
    static QString fieldPath(QQuickItem* field, QQuickItem* page)
    {
        QStringList names;
        for (QQuickItem* item = field; item && item != page; item = item->parentItem()) {
            if (!item->objectName().isEmpty())
                names.prepend(item->objectName());
        }
        names.prepend(page->objectName());
        return names.join('/');
    }

    // Keys as the operator types them: to the window, which hands them to
    // whatever has its focus.
    static void type(QWindow* window, const char* keys)
    {
        for (const char* key = keys; *key; ++key)
            QTest::keyClick(window, *key);
    }

    // The innermost shown item at the scene point, as a click finds it:
    // children above their parents, of siblings the higher z and then the
    // later one.
    static QQuickItem* itemAt(QQuickItem* item, QPointF point)
    {
        QList<QQuickItem*> children = item->childItems();
        std::reverse(children.begin(), children.end());
        std::stable_sort(children.begin(), children.end(),
                         [](QQuickItem* a, QQuickItem* b) { return a->z() > b->z(); });
        for (QQuickItem* child : children) {
            // The pop-ups' layer passes clicks on to the window unless a
            // pop-up there takes them: the test closes those it opens.
            if (child->isVisible() && !child->inherits("QQuickOverlay") &&
                child->contains(child->mapFromScene(point)))
                return itemAt(child, point);
        }
        return item;
    }

    static QPoint centreOf(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width(), item->height()) / 2).toPoint();
    }

    // Whether a click on the item's centre reaches it now (laid out,
    // nothing over it).
    static bool reachable(MainWindowHarness& main, QQuickItem* item)
    {
        QQuickItem* hit = item && item->isVisible() && item->width() > 0
                              ? itemAt(main.window->contentItem(), centreOf(item))
                              : nullptr;
        while (hit && hit != item)
            hit = hit->parentItem();
        return item && hit == item;
    }

    // A click on the item's centre, once a click there reaches it; false
    // when it never does (or the item goes).
    [[nodiscard]] static bool click(MainWindowHarness& main, QQuickItem* target)
    {
        QPointer<QQuickItem> item = target;
        if (!QTest::qWaitFor([&] { return reachable(main, item); }, WAIT_MS))
            return false;
        QTest::mouseClick(main.window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
        return true;
    }

    // The configuration panel's tab of that title brought forward, as its
    // click does (the strip may have scrolled the tab out of sight); false
    // when it is not in front.
    [[nodiscard]] static bool showTab(MainWindowHarness& main, const QString& title)
    {
        QObject* strip = main.item("settingsTabStrip");
        const QVariantList tabs = strip->property("tabs").toList();
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs[i].toMap().value("title").toString() == title)
                strip->setProperty("currentIndex", i);
        }
        return strip->property("tabs")
                   .toList()
                   .value(strip->property("currentIndex").toInt())
                   .toMap()
                   .value("title") == title;
    }

    static QStringList zoneNames()
    {
        QStringList names;
        for (const QVariant& zone : ZoneBackend::instance()->eventZoneList())
            names << zone.toMap().value("name").toString();
        return names;
    }

    // The name the 3-D view labels the zone with.
    static QString sceneName(const QString& uuid)
    {
        TavrixRootEntity* scene = ZoneBackend::rootEntity();
        const auto zone = scene ? scene->zoneByUuid(uuid) : nullptr;
        return zone ? QString::fromStdString(zone->getName()) : QString();
    }

    static QObject* rowNamed(QObject* group, const QString& name)
    {
        const int count = group->property("rows").value<QObject*>()->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QVariant row;
            QMetaObject::invokeMethod(group, "rowAt", Q_RETURN_ARG(QVariant, row),
                                      Q_ARG(QVariant, i));
            QObject* found = row.value<QObject*>();
            if (found && found->property("modelName").toString() == name)
                return found;
        }
        return nullptr;
    }

    static QStringList zoneEditsSent(const SimServer& server)
    {
        QStringList edits;
        for (const auto& request : server.requests()) {
            if (request.method == "EditZone" || request.method == "AddZone")
                edits << QString::fromStdString(request.method + " " + request.message);
        }
        return edits;
    }

    int requestsOf(const char* method)
    {
        int count = 0;
        for (const auto& request : sim.requests()) {
            if (request.method == method)
                ++count;
        }
        return count;
    }

    // Connected to the secured server as its administrator, in monitor mode,
    // the window as large as on a full-size screen.
    void openSite(MainWindowHarness& main)
    {
        main.resize(QSize(1440, 830));

        HttpClient::instance()->logOut();
        HttpClient::instance()->invalidateSecureState(false);
        sim.clearRequests();
        eventListsIn = 0;
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        // Counted from the command connection's start: its client exists
        // then, and no list can have come back before.
        connect(context, &TavrixPointcloudContext::connectedToCommands, this,
                [this, context](bool connected) {
                    if (!connected)
                        return;
                    disconnect(eventListsCount);
                    eventListsCount = connect(
                        context->grpc(), &korvanta::tavrix::TavrixClient::eventZonesDelivered, this,
                        [this](const korvanta::tavrix::ZonesMap& zones) {
                            eventListsIn += zones.empty() ? 0 : 1;
                        });
                });
        QSignalSpy securedState(context, &TavrixPointcloudContext::recievedSecuredState);
        context->connectToCommandServer("127.0.0.1", QString::number(sim.port()), "site");
        QTRY_VERIFY_WITH_TIMEOUT(!securedState.isEmpty(), WAIT_MS);
        HttpClient::instance()->logIn(ADMIN, ADMIN_PASSWORD);
        // The login's token reconnects the site, which is read anew: the
        // test goes on from there.
        QTRY_VERIFY_WITH_TIMEOUT(!HttpClient::instance()->securityToken().isEmpty() &&
                                     context->isConnectedToCommands() && context->isCapturing() &&
                                     context->clientMode() ==
                                         TavrixPointcloudContext::MODE_MONITOR &&
                                     !HttpClient::instance()->currentUserName().isEmpty(),
                                 WAIT_MS);
        main.item("settingsPanel")->setProperty("visible", true);
    }

    // Configuration mode, the panel open on the window, and the event
    // zones' rows as the server's last list made them: every list asked for
    // (before a request sent now, which the server sees after them) has
    // come back, so that no answer still on its way rebuilds the rows.
    void enterConfiguration(MainWindowHarness& main)
    {
        auto* context = qobject_cast<TavrixPointcloudContext*>(main.context);
        context->switchToConfigMode();
        QTRY_VERIFY_WITH_TIMEOUT(context->configMode() && context->isCapturing(), WAIT_MS);
        main.item("settingsPanel")->setProperty("visible", true);
        // The status messages of the connection (a first answer missing)
        // opened over the window: a click would only close them.
        QObject* messages = main.item("bottomBar")->property("statusPopup").value<QObject*>();
        QMetaObject::invokeMethod(messages, "close");
        QTRY_VERIFY_WITH_TIMEOUT(!messages->property("visible").toBool(), WAIT_MS);

        const int before = requestsOf("GetRecordingStatus");
        context->requestRecordingStatus();
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf("GetRecordingStatus") > before, WAIT_MS);
        const auto eventListsAsked = [this] {
            int count = 0;
            for (const auto& request : sim.requests()) {
                if (request.method == "GetZones" &&
                    request.message.find("zone_class") == std::string::npos)
                    ++count;
            }
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(eventListsIn, eventListsAsked(), WAIT_MS);
        // The rules tab's global values as the server holds them. Asked for
        // once the site is open and again as configuration mode begins, the
        // first answers set its fields' texts; a busy machine may hold them
        // until a case types (a key click handles the queued events), and
        // the change would be taken for keys that hidden fields took.
        QObject* rules = main.item("rulesConfiguration");
        const SimState state = sim.snapshot();
        QTRY_VERIFY_WITH_TIMEOUT(
            rules->property("stitchingFromServer").toBool() &&
                rules->property("serverTrackCount").toInt() == int(state.timingBufferSize) &&
                rules->property("serverFollowTime").toInt() == state.timingInterval,
            WAIT_MS);
    }

    // The Gate zone's row in the open event zones, its details opened by a
    // click on its expand button and, with focusName, its name field
    // clicked. A list that comes in meanwhile rebuilds the rows: the clicks
    // then go to the new row, as the operator's would.
    static QObject* openGateRow(MainWindowHarness& main, bool focusName)
    {
        QObject* zonesTab = main.item("zoneConfiguration");
        QMetaObject::invokeMethod(zonesTab, "expandGroup", Q_ARG(QVariant, ZoneBackend::EVENT),
                                  Q_ARG(QVariant, true));
        QObject* group = zonesTab->property("eventGroup").value<QObject*>();
        QObject* row = nullptr;
        const auto clickIfReachable = [&main](QObject* object) {
            auto* item = quickItem(object);
            if (reachable(main, item))
                QTest::mouseClick(main.window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
        };
        const auto ready = [&] {
            row = rowNamed(group, GATE);
            if (!row)
                return false;
            if (!row->property("detailsShown").toBool()) {
                clickIfReachable(row->property("expandButton").value<QObject*>());
                return false;
            }
            auto* field = quickItem(row->property("nameField").value<QObject*>());
            if (!focusName || field->hasActiveFocus())
                return true;
            if (field->isEnabled())
                clickIfReachable(field);
            return false;
        };
        return QTest::qWaitFor(ready, WAIT_MS) ? row : nullptr;
    }

    // Every field a panel shows on its tabs, each focused, hidden as hide
    // says and typed at; the fields whose text the keys changed, and those
    // that could not be tried.
    static QStringList typedWhileHidden(MainWindowHarness& main, const char* stripName, Hide hide,
                                        QStringList& tried)
    {
        QStringList reached;
        const QString how = hide == Hide::OtherTab ? "tab left: " : "panel closed: ";
        QQuickItem* strip = quickItem(main.item(stripName));
        QQuickItem* panel = strip->parentItem();
        QQuickItem* pages = nullptr;
        for (QQuickItem* child : panel->childItems()) {
            if (child->inherits("QQuickStackLayout"))
                pages = child;
        }
        QObject* settingsPanel = main.item("settingsPanel");
        const QList<QQuickItem*> tabs = pages->childItems();
        for (int tab = 0; tab < tabs.size(); ++tab) {
            QQuickItem* page = tabs[tab];
            const auto show = [&] {
                strip->setProperty("currentIndex", tab);
                return QTest::qWaitFor([page] { return page->isVisible(); }, WAIT_MS);
            };
            if (!show()) {
                reached << page->objectName() + " (its tab does not show)";
                continue;
            }
            QList<QQuickItem*> found;
            collectFields(page, found);
            // A list that comes in may rebuild rows: a field gone is not
            // counted as tried.
            QList<QPointer<QQuickItem>> fields(found.begin(), found.end());
            for (const QPointer<QQuickItem>& field : fields) {
                show();
                if (!field)
                    continue;
                const QString path = fieldPath(field, page);
                field->forceActiveFocus();
                if (!field->hasActiveFocus()) {
                    reached << how + path + " (takes no focus)";
                    continue;
                }
                if (hide == Hide::OtherTab)
                    strip->setProperty("currentIndex", tab == 0 ? 1 : 0);
                else
                    settingsPanel->setProperty("visible", false);
                if (!QTest::qWaitFor([&field] { return !field || !field->isVisible(); }, WAIT_MS))
                    reached << how + path + " (stays shown)";
                QList<QPair<QPointer<QQuickItem>, QString>> before;
                collectTexts(panel, before);
                type(main.window, "7");
                for (const auto& entry : before) {
                    const QString after =
                        entry.first ? entry.first->property("text").toString() : entry.second;
                    if (after != entry.second)
                        reached << QString("%1%2 (\"%3\" became \"%4\")")
                                       .arg(how, fieldPath(entry.first, page), entry.second, after);
                }
                if (field)
                    tried << path;
                settingsPanel->setProperty("visible", true);
            }
        }
        return reached;
    }

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        sim.update([](SimState& state) { korvanta::tavrix::sim::fillDemoState(state); });
        sim.setDataPorts(closedPort(), closedPort());
        sim.start();
        http.setSecured(true);
        http.setAccounts({{ADMIN, "Admin", ADMIN_PASSWORD},
                          {"viewer01", "Viewer", "Viewer#01"},
                          {"editor01", "Editor", "Editor#01"}});
        // Password expiry on: its days are a field.
        http.setGlobalSettings({true, true, 365});
        http.start("127.0.0.1", 0);
        HttpClient::setSecurityPortForTests(http.port());
    }

    void cleanupTestCase()
    {
        HttpClient::instance()->logOut();
        http.stop();
        sim.stop();
    }

    // Nobody logged in for the next case, also after one that failed.
    void cleanup() { HttpClient::instance()->logOut(); }

    // The operator clicks the Gate zone's name field, leaves its tab or
    // closes the panel, and types: the keys reach nothing. The zone keeps
    // its name in the row, the zone list and the 3-D view, and APPLY ALL on
    // the zones' tab has nothing to send.
    void aHiddenZoneNameTakesNoKeys_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("Rules tab") << QStringLiteral("Rules");
        QTest::newRow("Server tab") << QStringLiteral("Server");
        QTest::newRow("panel closed") << QString();
    }

    void aHiddenZoneNameTakesNoKeys()
    {
        QFETCH(QString, leave);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        openSite(main);
        if (QTest::currentTestFailed())
            return;
        enterConfiguration(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(showTab(main, "Zones/Lines"));
        // Rows go with a list that comes in: the test would fail, not touch
        // a row gone.
        QPointer<QObject> row = openGateRow(main, true);
        QVERIFY(row);
        QSignalSpy rebuilt(ZoneBackend::instance(), &ZoneBackend::eventZoneListChanged);
        const QString uuid = row->property("uuid").toString();
        QCOMPARE(sceneName(uuid), GATE);
        QPointer<QQuickItem> nameField = quickItem(row->property("nameField").value<QObject*>());
        sim.clearRequests();

        if (leave.isEmpty())
            QVERIFY(click(main, quickItem(main.item("settingsButton"))));
        else
            QVERIFY(showTab(main, leave));
        QTRY_VERIFY_WITH_TIMEOUT(!nameField || !nameField->isVisible(), WAIT_MS);
        type(main.window, "XYZ");

        QVERIFY2(rebuilt.isEmpty() && row && nameField,
                 "the zone rows were rebuilt under the test");
        QCOMPARE(nameField->property("text").toString(), GATE);
        QVERIFY(main.window->activeFocusItem() && main.window->activeFocusItem()->isVisible());
        QCOMPARE(row->property("editBits").toInt(), 0);
        QVERIFY(zoneNames().contains(GATE));
        QCOMPARE(sceneName(uuid), GATE);

        // Back on the tab: APPLY ALL has nothing to send, and sends nothing.
        if (leave.isEmpty())
            QVERIFY(click(main, quickItem(main.item("settingsButton"))));
        QVERIFY(showTab(main, "Zones/Lines"));
        QObject* zonesTab = main.item("zoneConfiguration");
        auto* apply = quickItem(zonesTab->property("applyButton").value<QObject*>());
        QTRY_VERIFY_WITH_TIMEOUT(apply->isVisible(), WAIT_MS);
        if (apply->isEnabled())
            QVERIFY(click(main, apply));
        QVERIFY(!zonesTab->property("applyEnabled").toBool());
        QMetaObject::invokeMethod(zonesTab, "applyAll");
        // The server has had everything sent before this.
        const int asked = requestsOf("GetRecordingStatus");
        qobject_cast<TavrixPointcloudContext*>(main.context)->requestRecordingStatus();
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf("GetRecordingStatus") > asked, WAIT_MS);
        const QStringList edits = zoneEditsSent(sim);
        QVERIFY2(edits.isEmpty(), qPrintable(edits.join(", ")));
    }

    // A field of a section that the operator collapses while the field has
    // the keyboard: the keys that follow reach nothing, and nothing waits to
    // be applied.
    void aCollapsedSectionsFieldTakesNoKeys_data()
    {
        QTest::addColumn<int>("section");
        QTest::newRow("Global Settings, its days") << int(GLOBAL_SETTINGS);
        QTest::newRow("Security, its days") << int(SECURITY);
        QTest::newRow("the Gate zone's row, its maximum height") << int(ZONE_ROW);
    }

    void aCollapsedSectionsFieldTakesNoKeys()
    {
        QFETCH(int, section);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        openSite(main);
        if (QTest::currentTestFailed())
            return;
        enterConfiguration(main);
        if (QTest::currentTestFailed())
            return;

        QQuickItem* field = nullptr;
        QQuickItem* collapse = nullptr;
        const auto pending = [&] {
            return section == ZONE_ROW
                       ? main.item("zoneConfiguration")->property("applyEnabled").toBool()
                       : main.item("securitySettings")->property("configChanged").toBool();
        };
        if (section == ZONE_ROW) {
            QVERIFY(showTab(main, "Zones/Lines"));
            QObject* row = openGateRow(main, false);
            QVERIFY(row);
            collapse = quickItem(row->property("expandButton").value<QObject*>());
            field = quickItem(row->property("minMax")
                                  .value<QObject*>()
                                  ->property("maxSpin")
                                  .value<QObject*>()
                                  ->property("textInput")
                                  .value<QObject*>());
        } else {
            QVERIFY(showTab(main, "Server"));
            QObject* security = main.item("securitySettings");
            security->setProperty("expanded", true);
            security->setProperty("globalSettingsExpanded", true);
            field = quickItem(security->property("daysField").value<QObject*>());
            collapse = section == SECURITY
                           ? itemNamed(quickItem(security), "securityExpandButton")
                           : itemNamed(itemNamed(quickItem(security), "globalSettingsHeader"),
                                       "expandButton");
        }
        QVERIFY(field && collapse);
        QTRY_VERIFY_WITH_TIMEOUT(field->isVisible() && field->isEnabled(), WAIT_MS);
        const QString text = field->property("text").toString();
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());

        QVERIFY(click(main, collapse));
        QTRY_VERIFY_WITH_TIMEOUT(!field->isVisible(), WAIT_MS);
        type(main.window, "7");
        QCOMPARE(field->property("text").toString(), text);
        QVERIFY(main.window->activeFocusItem() && main.window->activeFocusItem()->isVisible());
        QVERIFY(!pending());
    }

    // Every field of both settings panels, monitor mode's and configuration
    // mode's, with their forms and the Gate zone's row open: focused, then
    // hidden by a change of tab or by closing the panel, then typed at. No
    // field's text changes.
    void noHiddenFieldTakesKeys()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        openSite(main);
        if (QTest::currentTestFailed())
            return;
        const auto openForms = [&main](const char* profile) {
            QObject* page = main.item(profile);
            page->property("userNameForm").value<QObject*>()->setProperty("opened", true);
            page->property("passwordForm").value<QObject*>()->setProperty("opened", true);
        };
        openForms("monitorProfileConfiguration");
        QStringList reached;
        QStringList monitorFields;
        for (Hide hide : {Hide::OtherTab, Hide::PanelClosed})
            reached << typedWhileHidden(main, "monitorTabStrip", hide, monitorFields);

        enterConfiguration(main);
        if (QTest::currentTestFailed())
            return;
        openForms("profileConfiguration");
        QObject* security = main.item("securitySettings");
        security->setProperty("expanded", true);
        security->setProperty("globalSettingsExpanded", true);
        QTRY_VERIFY_WITH_TIMEOUT(
            security->property("userModel").value<QObject*>()->property("count").toInt() > 0,
            WAIT_MS);
        QVERIFY(QMetaObject::invokeMethod(security, "openCreateForm"));
        QVERIFY(showTab(main, "Server"));
        auto* newUser = quickItem(security->property("newUserInput")
                                      .value<QObject*>()
                                      ->property("field")
                                      .value<QObject*>());
        QTRY_VERIFY_WITH_TIMEOUT(newUser->isVisible() && newUser->isEnabled(), WAIT_MS);
        QVERIFY(showTab(main, "Zones/Lines"));
        QVERIFY(openGateRow(main, false));
        QStringList fields;
        for (Hide hide : {Hide::OtherTab, Hide::PanelClosed})
            reached << typedWhileHidden(main, "settingsTabStrip", hide, fields);

        fields.removeDuplicates();
        monitorFields.removeDuplicates();
        qInfo("%d fields in monitor mode's panel, %d in configuration mode's: %s",
              int(monitorFields.size()), int(fields.size()),
              qPrintable((monitorFields + fields).join(", ")));
        // Among them the fields of every kind: the forms' fields, the
        // zone's name and heights, the rules' numbers.
        for (const char* wanted : {"userNameForm/newUserNameInput", "passwordForm/passwordInput",
                                   "daysField", "createUserForm/newUserInput", "zoneNameField",
                                   "maxZSpin", "rulesConfiguration/globalSection/trackCount"}) {
            QVERIFY2(!fields.filter(wanted).isEmpty(), wanted);
        }
        QVERIFY(!monitorFields.filter("passwordForm/passwordInput").isEmpty());
        QVERIFY2(reached.isEmpty(), qPrintable(QString("%1 hidden fields took keys: %2")
                                                   .arg(reached.size())
                                                   .arg(reached.join(", "))));
    }
};

int tavrix_qtest_KeyboardFocusTest(int argc, char* argv[])
{
    // As the main window test: software rendering, and the minimal platform,
    // which frees its screen for the leak check.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    KeyboardFocusTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeyboardFocusTest.moc"
