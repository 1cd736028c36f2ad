/*
 * Runs the client's main QML window inside the test process and checks its title, layout, dialogs,
 * closing, camera windows and help texts. Apart from the load test, each test builds its own
 * MainWindowHarness on the message board of one shared client environment, and requires loaded()
 * before touching any item. The tests then drive the window from outside: they invoke QML signals
 * and functions by name, set properties, and read properties back. Results that come through the
 * event loop are awaited with QTRY macros, while a plain QVERIFY or QCOMPARE demands that the
 * effect is already there when the call returns.
 */
#include "ClientTestEnvironment.h"
#include "MainWindowHarness.h"

#include "app/MainWindowLoader.h"
#include "messages/UiMsgBoard.h"
#include "zones/TavrixCounterLines.h"

#include <QApplication>
#include <QJSValue>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <memory>
#include <sstream>

namespace {

// Given to Qt as the application version and expected back as the whole window title while no
// server is connected. The server's version is appended to it, so the product name must stay part
// of this string.
const char* const VERSION_TEXT = "Korvanta Tavrix Client v2.4.520";

} // namespace

// Qt Test finds the tests through the meta-object: private slots run in the order they are
// declared, after initTestCase. A slot whose name ends in _data fills the table for the slot of
// the same name, which then runs once per row.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests through its board(). It is made in initTestCase, when the application
    // object already exists, and goes with the test object.
    std::unique_ptr<ClientTestEnvironment> client;

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip the test functions, so they may use client
        // without testing it for null.
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        // Name and version are set before a window is loaded, because the title tests expect the
        // version text in it.
        QCoreApplication::setApplicationName("Korvanta Tavrix Client");
        QCoreApplication::setApplicationVersion(VERSION_TEXT);
    }

    // A main window that does not load must be noticed: the client would
    // otherwise run without a window while holding the guard.
    void loadFailureIsReported()
    {
        // The loader has to return false and also write the address that failed into the stream it
        // is given.
        QQmlApplicationEngine engine;
        std::ostringstream errors;
        QVERIFY(!loadMainWindow(engine, QUrl("qrc:/gui/qml/missing.qml"), errors));
        QVERIFY(errors.str().find("qrc:/gui/qml/missing.qml could not be loaded") !=
                std::string::npos);

        // The opposite case, so that a loader that always fails cannot pass. This engine is set up
        // by hand with the same two context properties the harness sets, and a good load must
        // leave the error stream empty.
        QQmlApplicationEngine working;
        working.rootContext()->setContextProperty("msgBoard", &client->board());
        working.rootContext()->setContextProperty("initError", QString());
        std::ostringstream none;
        QVERIFY(loadMainWindow(working, QUrl("qrc:/gui/qml/main.qml"), none));
        QVERIFY(none.str().empty());
    }

    // Follows one title through a connection: version text alone, then with " Server v3.1.7"
    // added, then alone again once the connection is lost.
    void titleFollowsTheConnection()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        QCOMPARE(main.window->title(), QString(VERSION_TEXT));
        QVERIFY(!main.dialogShown());

        QMetaObject::invokeMethod(main.context, "serverVersionChanged", Q_ARG(QString, "3.1.7"));
        QCOMPARE(main.window->title(), QString(VERSION_TEXT) + " Server v3.1.7");

        // The connection report itself must not disturb the server version already shown, since it
        // carries none of its own.
        QMetaObject::invokeMethod(main.context, "connectedToCommands", Q_ARG(bool, true),
                                  Q_ARG(QString, "s"), Q_ARG(QString, "10.0.0.1"),
                                  Q_ARG(QString, "50051"));
        QCOMPARE(main.window->title(), QString(VERSION_TEXT) + " Server v3.1.7");

        // Only the first argument differs from the call above: false means disconnected, and the
        // server part has to leave the title.
        QMetaObject::invokeMethod(main.context, "connectedToCommands", Q_ARG(bool, false),
                                  Q_ARG(QString, "s"), Q_ARG(QString, "10.0.0.1"),
                                  Q_ARG(QString, "50051"));
        QCOMPARE(main.window->title(), QString(VERSION_TEXT));
    }

    // Checks that top bar, 3-D view and bottom bar fill the window without gap or overlap, then
    // how the view gives way to the settings panel and to a narrow window.
    void frameLayout()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        auto* topBar = qobject_cast<QQuickItem*>(main.item("topBar"));
        auto* bottomBar = qobject_cast<QQuickItem*>(main.item("bottomBar"));
        auto* visualizer = qobject_cast<QQuickItem*>(main.item("visualizer"));
        auto* settings = qobject_cast<QQuickItem*>(main.item("settingsPanel"));
        QVERIFY(topBar && bottomBar && visualizer && settings);

        QCOMPARE(topBar->height(), 60.0);
        QCOMPARE(topBar->property("color").value<QColor>(), QColor("#02202d"));
        // The bars are tied to the window's real content size, not to fixed numbers, so these
        // checks hold for whatever size the platform gives the window.
        QCOMPARE(bottomBar->y() + bottomBar->height(), main.window->contentItem()->height());
        QCOMPARE(visualizer->y(), 60.0);
        QCOMPARE(visualizer->y() + visualizer->height(), bottomBar->y());
        QVERIFY(!settings->isVisible());
        QCOMPARE(visualizer->width(), main.window->contentItem()->width());

        // The bottom bar's settings button toggles the panel, which takes 300
        // from the 3-D view and tells it where it starts.
        QMetaObject::invokeMethod(bottomBar, "showSettings");
        // Checked without waiting: panel, view width and offset must all be right as soon as the
        // signal has been handled.
        QVERIFY(settings->isVisible());
        QCOMPARE(settings->width(), 300.0);
        QCOMPARE(visualizer->width(), main.window->contentItem()->width() - 300);
        QCOMPARE(visualizer->property("settingsXOffset").toReal(), settings->x());
        QVERIFY(settings->z() >= visualizer->z() + 2);
        QMetaObject::invokeMethod(bottomBar, "showSettings");
        QVERIFY(!settings->isVisible());

        // A narrow window moves the view's control bar into the floating bar
        // above the bottom bar, whose background holds every control.
        main.window->resize(900, main.window->height());
        auto* floating = bottomBar->findChild<QQuickItem*>(QStringLiteral("floatingControls"));
        auto* controls = bottomBar->findChild<QQuickItem*>(QStringLiteral("controlButtons"));
        QVERIFY(floating && controls);
        // Waited for, because the change to the floating bar may need a turn of the event loop
        // after the resize.
        QTRY_VERIFY(floating->isVisible());
        QCOMPARE(controls->parentItem(), floating);
        const qreal row = controls->property("contentWidth").toReal();
        // The row must be wider than 0, or an empty control bar would pass the width check without
        // proving anything.
        QVERIFY2(row > 0 && floating->width() >= row,
                 qPrintable(QStringLiteral("row %1 in %2").arg(row).arg(floating->width())));
    }

    // In the window a 1024 x 576 screen gives the client (0.8 of it), the
    // recording list that opens under the top bar's select button ends above
    // the bottom bar: shorter than its full 404, its rows scroll.
    void theRecordingListEndsAboveTheBottomBar()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // 0.8 of 1024 x 576 is 819.2 x 460.8, rounded to 819 x 461. The harness's resize is used
        // so that the window receives a resize event.
        main.resize(QSize(819, 461));
        auto* bottomBar = qobject_cast<QQuickItem*>(main.item("bottomBar"));
        QObject* list = main.item("recordingList");
        QVERIFY(bottomBar && list);
        // The bar must have moved to 461 - 60 = 401 before the list is opened, otherwise the list
        // would be measured against the old layout.
        QTRY_COMPARE(bottomBar->y(), 461.0 - 60);
        auto* popup = list->property("popup").value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(list, "openPopupRecording"));
        QTRY_VERIFY(popup->property("opened").toBool());
        auto* view = popup->property("contentItem").value<QQuickItem*>();
        // The popup's content has its own coordinates, so its box is mapped to the scene. Starting
        // at 60 and ending at 401 at the latest, it can be 341 high at most, less than the full
        // 404.
        const QRectF box = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        QCOMPARE(box.top(), 60.0);
        QVERIFY2(box.bottom() <= bottomBar->y(),
                 qPrintable(QStringLiteral("the list ends at %1, the bar begins at %2")
                                .arg(box.bottom())
                                .arg(bottomBar->y())));
    }

    // The second harness argument becomes the initError context property before the QML is loaded,
    // so the dialog has to come up by itself, without any call from the test.
    void loggerPathErrorIsShownAtStart()
    {
        MainWindowHarness main(client->board(), "INCORRECT_LOGGER_PATH");
        QVERIFY(main.loaded());
        QTRY_VERIFY(main.dialogShown());
        QCOMPARE(main.dialog->property("title").toString(), QString("Closing Tavrix Client"));
        QVERIFY(main.dialog->property("text").toString().contains(
            "Error: tavrix.client.logging.properties has an incorrect <br>logging path."));
        QCOMPARE(main.dialog->property("button1Caption").toString(), QString("CONFIRM"));
        // An empty second caption: this dialog offers a single choice, unlike the quit question
        // with its CANCEL and CONFIRM.
        QCOMPARE(main.dialog->property("button2Caption").toString(), QString());

        QMetaObject::invokeMethod(main.dialog, "button1Clicked");
        QTRY_VERIFY(!main.dialogShown());
        QVERIFY(main.window->isVisible()); // the client keeps running
    }

    // With no download running, closing asks nothing and takes the open camera windows along.
    void closingWithoutDownloadClosesCamerasAndTheWindow()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        QTRY_VERIFY(main.window->isExposed());
        main.openCameraWindow("cam", "10.1.1.1", "u", "p", QPoint(10, 10));
        // Camera windows are made asynchronously: the request returns before the window is listed
        // as open.
        QTRY_VERIFY(main.callForm("isCameraWindowOpen", {"10.1.1.1"}).toBool());

        main.window->close();
        // Neither check waits, so both the main window and the camera window must be closed by the
        // time close() returns.
        QVERIFY(!main.window->isVisible());
        QVERIFY(!main.callForm("isCameraWindowOpen", {"10.1.1.1"}).toBool());
    }

    void ctrlWRunsTheClosingFlow()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // Shortcuts are delivered to the active window, so the window must have become active
        // before keys are sent to it.
        main.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(main.window));
        // The download flag decides the way the shortcut takes: while it is set the client asks
        // first, and once it is cleared the same keys close the window at once.
        main.item("sourceSwitch")->setProperty("downloading", true);

        QTest::keyClick(main.window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(main.dialogShown()); // asked, not closed
        QVERIFY(main.window->isVisible());

        QMetaObject::invokeMethod(main.dialog, "button1Clicked"); // CANCEL
        QTRY_VERIFY(!main.dialogShown());
        main.item("sourceSwitch")->setProperty("downloading", false);
        QTest::keyClick(main.window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!main.window->isVisible());
    }

    // Walks through the whole question in order: refuse the close, CANCEL, a download that ends by
    // itself, then CONFIRM followed by the cancellation report. Only the last step may make the
    // client quit.
    void closingDuringDownloadAsksAndQuitsWhenItEnds()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // Qt.quit() in QML arrives as this signal of the engine, so the spy counts quit requests
        // without the test having to end the application.
        QSignalSpy quitRequests(&main.engine, &QQmlEngine::quit);
        QObject* source = main.item("sourceSwitch");
        QVERIFY(source);
        source->setProperty("downloading", true);

        main.window->close();
        QVERIFY(main.window->isVisible()); // refused
        QTRY_VERIFY(main.dialogShown());
        QCOMPARE(main.dialog->property("title").toString(), QString("Want to quit Tavrix Client?"));
        QCOMPARE(main.dialog->property("button1Caption").toString(), QString("CANCEL"));
        QCOMPARE(main.dialog->property("button2Caption").toString(), QString("CONFIRM"));

        // CANCEL: nothing changes.
        QMetaObject::invokeMethod(main.dialog, "button1Clicked");
        // The window's quit property remembers a confirmed wish to quit. After CANCEL it must stay
        // false, or the next end of a download would close the client.
        QVERIFY(!main.window->property("quit").toBool());
        QVERIFY(main.window->isVisible());

        // A download end before confirming does not quit either.
        QMetaObject::invokeMethod(main.context, "datasetDownloaded", Q_ARG(bool, true),
                                  Q_ARG(QString, ""));
        // Gives a wrongly queued quit time to arrive. Checking the count straight away could pass
        // too early.
        QTest::qWait(50);
        QCOMPARE(quitRequests.count(), 0);

        // CONFIRM: the download is cancelled; the client quits when the
        // cancellation is reported. The source form has taken the report
        // above as the end of its download: start another one.
        source->setProperty("downloading", true);
        main.window->close();
        QTRY_VERIFY(main.dialogShown());
        QMetaObject::invokeMethod(main.dialog, "button2Clicked");
        QVERIFY(main.window->property("quit").toBool());
        // Confirming only records the wish to quit; the request itself has to wait for the
        // cancellation report sent next.
        QCOMPARE(quitRequests.count(), 0);

        QMetaObject::invokeMethod(main.context, "datasetDownloadCancelled", Q_ARG(bool, true),
                                  Q_ARG(QString, "set.bag"));
        QTRY_COMPARE(quitRequests.count(), 1);
    }

    // Confirms with no download running, so no cancellation report will ever follow and the quit
    // must come from the button alone. The dialog's signal is invoked directly, without a close
    // request before it.
    void confirmWithoutDownloadQuits()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        QSignalSpy quitRequests(&main.engine, &QQmlEngine::quit);
        QMetaObject::invokeMethod(main.dialog, "button2Clicked");
        QTRY_COMPARE(quitRequests.count(), 1);
    }

    // The wizard uses the operator's own window of the camera when one is
    // open: CANCEL leaves it open, without the confirmation. A window the
    // wizard opened itself closes with it, and goes.
    void calibrationWindowBelongsToWhoOpenedIt_data()
    {
        QTest::addColumn<bool>("operatorsWindow");
        QTest::newRow("operator's window open") << true;
        QTest::newRow("no window open") << false;
    }

    // The column is both the setup and the expected result: with true the wizard must share the
    // operator's window and leave it open, with false it must open another one and take it away.
    void calibrationWindowBelongsToWhoOpenedIt()
    {
        QFETCH(bool, operatorsWindow);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        const QString ip = QStringLiteral("10.4.4.4");
        // Stays null in the row without an operator's window, so the comparison with the wizard's
        // window is then false, as the row expects. It also turns null if the window is destroyed,
        // instead of dangling.
        QPointer<QObject> own;
        if (operatorsWindow) {
            main.openCameraWindow("cam", ip, "u", "p", QPoint(10, 10));
            QTRY_VERIFY(main.callForm("isCameraWindowOpen", {ip}).toBool());
            own = main.cameraWindow(ip);
        }

        main.startCalibration(ip);
        QTRY_VERIFY(main.callForm("isCameraWindowOpen", {ip}).toBool());
        // An open window alone proves nothing in the operator's row, where it was open before. The
        // confirm button shows that the wizard has taken the window over, so the pointer is
        // fetched after it.
        QTRY_VERIFY(main.cameraWindow(ip)->property("bConfirmButtonRequired").toBool());
        QPointer<QObject> calibrating = main.cameraWindow(ip);
        QCOMPARE(calibrating == own, operatorsWindow);

        main.window->setProperty("isPTZCalibrationEnabled", false); // CANCEL
        // Checked at once: the wizard's own window must leave the list of open windows
        // immediately, even though the object may be destroyed later.
        QCOMPARE(main.callForm("isCameraWindowOpen", {ip}).toBool(), operatorsWindow);
        if (operatorsWindow) {
            QCOMPARE(main.cameraWindow(ip), own.data());
            QVERIFY(own->property("visible").toBool());
            QVERIFY(!own->property("bConfirmButtonRequired").toBool());
        } else {
            // Destruction may be deferred to the event loop, so the guarded pointer is polled
            // until it turns null.
            QTRY_VERIFY(calibrating.isNull());
        }
    }

    // A closed window goes with its video: replaced and closed windows do not
    // pile up under the server context.
    void closedWindowsGo()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        const QString ip = QStringLiteral("10.5.5.5");
        std::vector<QPointer<QObject>> windows;
        // The second round opens the same camera again, which replaces the first window. The list
        // thus yields one replaced window and one that is closed explicitly below.
        for (int i = 0; i < 2; ++i) {
            main.openCameraWindow("cam", ip, "u", "p", QPoint(10, 10));
            // In the second round the camera already counts as open because of the first window.
            // The test therefore also waits until the host lists a different object than the last
            // one stored.
            QTRY_VERIFY(main.callForm("isCameraWindowOpen", {ip}).toBool() &&
                        (windows.empty() || main.cameraWindow(ip) != windows.back()));
            windows.emplace_back(main.cameraWindow(ip));
        }
        QMetaObject::invokeMethod(main.form, "closeCameraStreamWindow", Q_ARG(QString, ip));
        QVERIFY(!main.callForm("isCameraWindowOpen", {ip}).toBool());
        // Both pointers must turn null, the replaced window as well as the closed one; leaving the
        // list of open windows is not enough.
        for (const QPointer<QObject>& window : windows) {
            QTRY_VERIFY(window.isNull());
        }
    }

    // A window opened before the camera list brought the camera's credentials
    // (its button lights with its state) takes them when they come, also
    // while it is still being made.
    void cameraWindowTakesCredentialsThatCameLate_data()
    {
        QTest::addColumn<bool>("whileMade");
        QTest::newRow("open") << false;
        QTest::newRow("being made") << true;
    }

    // Opens the window with empty user and password and sends the credentials afterwards, either
    // to the finished window or before it exists.
    void cameraWindowTakesCredentialsThatCameLate()
    {
        QFETCH(bool, whileMade);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        const QString ip = QStringLiteral("10.6.6.6");
        main.openCameraWindow("cam", ip, "", "", QPoint(10, 10));
        if (whileMade) {
            // Makes sure the window is really still being made. If creation became immediate, this
            // row would silently repeat the other one.
            QVERIFY(!main.callForm("isCameraWindowOpen", {ip}).toBool());
        } else {
            QTRY_VERIFY(main.callForm("isCameraWindowOpen", {ip}).toBool());
        }
        // The password contains @, : and /, which have a meaning inside a URL. The window must
        // hold it exactly as it was given.
        main.callForm("updateCameraCredentials", {ip, "operator", "g@te:pa/ss"});
        QTRY_VERIFY(main.callForm("isCameraWindowOpen", {ip}).toBool());
        QObject* camera = main.cameraWindow(ip);
        QVERIFY(camera);
        QCOMPARE(camera->property("cameraUserName").toString(), QString("operator"));
        QCOMPARE(camera->property("cameraPassword").toString(), QString("g@te:pa/ss"));
        // A later change of the user alone reaches it too.
        main.callForm("updateCameraCredentials", {ip, "viewer", "g@te:pa/ss"});
        // Read from the same object as before, so the change must reach the open window itself and
        // not just a replacement.
        QCOMPARE(camera->property("cameraUserName").toString(), QString("viewer"));
        // No server sent its camera list: the window, without a video
        // address, says that it waits for the list.
        auto* area = camera->property("videoArea").value<QObject*>();
        QVERIFY(area);
        QCOMPARE(area->property("reasonShown").toString(),
                 QString("Waiting for the camera list from the server"));
    }

    void cameraListClosesWindowsOfRemovedCameras()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        for (const char* ip : {"10.3.3.1", "10.3.3.2"}) {
            main.openCameraWindow("cam", ip, "u", "p", QPoint(1, 1));
            QTRY_VERIFY(main.callForm("isCameraWindowOpen", {QString(ip)}).toBool());
        }
        // The reply names just the first of the two cameras. Each entry is a map whose PTZCamera
        // value holds the ip, and a window stays open only if its ip is found there.
        const QVariantList cameras{QVariantMap{{"PTZCamera", QVariantMap{{"ip", "10.3.3.1"}}}}};
        QMetaObject::invokeMethod(main.context, "getCamerasReplyReceived",
                                  Q_ARG(QVariantList, cameras));
        QVERIFY(main.callForm("isCameraWindowOpen", {"10.3.3.1"}).toBool());
        QVERIFY(!main.callForm("isCameraWindowOpen", {"10.3.3.2"}).toBool());
    }

    // The harness sets the vlcTest context property only when it is given a map. With it, the
    // camera window must open on its own at start, with the map's user and password and a fixed
    // name, place and size.
    void vlcTestOpensItsWindow()
    {
        const QVariantMap vlcTest{{"ip", "10.9.9.9"}, {"user", "viewer"}, {"pwd", "pw"}};
        MainWindowHarness main(client->board(), QString(), &vlcTest);
        QVERIFY(main.loaded());
        QTRY_VERIFY(main.callForm("isCameraWindowOpen", {"10.9.9.9"}).toBool());
        QObject* camera = main.cameraWindow("10.9.9.9");
        QVERIFY(camera);
        QCOMPARE(camera->property("cameraName").toString(), QString("VLC TEST"));
        QCOMPARE(camera->property("cameraUserName").toString(), QString("viewer"));
        QCOMPARE(camera->property("cameraPassword").toString(), QString("pw"));
        QCOMPARE(camera->property("posX").toInt(), 250);
        QCOMPARE(camera->property("posY").toInt(), 250);
        QCOMPARE(camera->property("rectWidth").toInt(), 800);
        QCOMPARE(camera->property("rectHeight").toInt(), 450);
    }

    // The panel must show while a zone or a counter line is edited and hide afterwards, and its
    // text must change when the kind of editing changes in the middle.
    void helpPanelFollowsEditing()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        QObject* visualizer = main.item("visualizer");
        auto* help = qobject_cast<QQuickItem*>(main.item("helpPanel"));
        QObject* text = main.item("helpText");
        QVERIFY(visualizer && help && text);
        QVERIFY(!help->property("visible").toBool());
        // Editing starts from the screens of the settings panel.
        QMetaObject::invokeMethod(main.item("bottomBar"), "showSettings");

        visualizer->setProperty("zoneEdit", true);
        QVERIFY(help->property("visible").toBool());
        QVERIFY(text->property("text").toString().startsWith("<h2>Create Zone</h2>"));
        // Zone editing starts out as creating. Marking an existing zone as open must switch the
        // heading while the panel stays up.
        visualizer->property("rootQt3DEntity")
            .value<QObject*>()
            ->setProperty("existingZoneOpen", true);
        QVERIFY(text->property("text").toString().startsWith("<h2>Edit Zone</h2>"));
        visualizer->setProperty("zoneEdit", false);
        QVERIFY(!help->property("visible").toBool());

        // The signal is emitted directly on the shared instance, so the test covers how the window
        // reacts to it and not how drawing is started.
        Q_EMIT tavrix_ui::TavrixCounterLines::instance()->counterLineStartCreatingChanged(true);
        QVERIFY(help->property("visible").toBool());
        QVERIFY(main.form->property("counterLineStartDrawing").toBool());
        QVERIFY(text->property("text").toString().startsWith("<h2>Edit Counter Line</h2>"));
        // For counter lines the order is reversed: the text begins as editing and turns to
        // creating once a new line is started.
        main.form->setProperty("newCounterLineStarted", true);
        QVERIFY(text->property("text").toString().startsWith("<h2>Create Counter Line</h2>"));
        Q_EMIT tavrix_ui::TavrixCounterLines::instance()->counterLineStartCreatingChanged(false);
        QVERIFY(!help->property("visible").toBool());
    }

    // The texts are compared whole, markup included, so even an empty paragraph counts: the
    // counter line text has one more than the zone text before its sentence on removing a vertex.
    void helpTexts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("editOn");
        QTest::addColumn<QString>("expected");
        const QString zoneEnding =
            "<p></p><h2>Save/Exit</h2><p></p>Double left click to add last vertex and save "
            "your changes and exit Zone Edit Mode.<p></p><p></p><h2>Cancel/Exit</h2><p></p>"
            "Press Escape key.";
        const QString lineEnding =
            "<p></p><h2>Save/Exit</h2><p></p>Double left click to add last vertex and save "
            "your changes and exit Counter Line Edit Mode.<p></p><p></p><h2>Cancel/Exit</h2>"
            "<p></p>Press Escape key.";
        // The flag works in opposite ways in the two functions: false gives the creating text for
        // a zone, true gives it for a counter line.
        QTest::newRow("create zone")
            << "zoneEditTextTip" << false
            << "<h2>Create Zone</h2><p></p>To set the selected vertex, move the mouse cursor "
               "to its position and left click.<p></p>To remove the selected vertex, right "
               "click.<p></p>" +
                   zoneEnding;
        QTest::newRow("create counter line")
            << "counterLineEditTextTip" << true
            << "<h2>Create Counter Line</h2><p></p>To set the selected vertex, move the mouse cursor to its position "
               "and left click.<p></p><p></p>To remove the selected vertex, right click.<p></p>" +
                   lineEnding;
    }

    void helpTexts()
    {
        QFETCH(QString, function);
        QFETCH(bool, editOn);
        QFETCH(QString, expected);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // A list with one argument selects the matching case in callForm. The converted name is a
        // temporary that lives until the whole call is done.
        QCOMPARE(main.callForm(function.toLatin1().constData(), {editOn}).toString(), expected);
    }

    // Dragging a border reports many sizes in a row; the screens hear of it
    // once, after the last one.
    void resizeEmitsOnceAfterTheLastChange()
    {
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        // The window's sizing timer: the initial sizing has settled once it
        // no longer runs.
        QObject* timer = nullptr;
        // The timer is looked up by its QML id, which is known to the window's context and is not
        // an object name. Renaming the id makes the check below fail.
        for (QObject* child : main.window->findChildren<QObject*>()) {
            if (qmlContext(main.window)->nameForObject(child) == QLatin1String("resizeTimer")) {
                timer = child;
            }
        }
        QVERIFY(timer);
        QVERIFY(QTest::qWaitForWindowExposed(main.window));
        // Without this wait the spy could also count the signal from the window's initial sizing.
        QTRY_VERIFY(!timer->property("running").toBool());
        // windowResized is declared in QML and has no C++ member to point to, so the spy needs the
        // string form of the signal.
        QSignalSpy resized(main.window, SIGNAL(windowResized()));
        // Invoking the change signals imitates a drag without altering the real size. Three
        // reports in a row must give no signal at once and a single one after the timer has run
        // out.
        QMetaObject::invokeMethod(main.window, "widthChanged", Q_ARG(int, 1000));
        QMetaObject::invokeMethod(main.window, "heightChanged", Q_ARG(int, 700));
        QMetaObject::invokeMethod(main.window, "widthChanged", Q_ARG(int, 1010));
        QCOMPARE(resized.count(), 0);
        QTRY_COMPARE(resized.count(), 1);
        // Nothing more is due.
        QVERIFY(!timer->property("running").toBool());
        QCOMPARE(resized.count(), 1);
    }
};

// Runs this test class as a function instead of a main of its own. The result is that of qExec: 0
// when all tests passed, otherwise the number of failures.
int tavrix_qtest_MainWindowTest(int argc, char* argv[])
{
    // Software rendering: the window needs no OpenGL on the test machine.
    qputenv("QT_QUICK_BACKEND", "software");
    // Qt 5.15's offscreen platform never frees its screen; the minimal one
    // does, so the leak check stays meaningful.
    qputenv("QT_QPA_PLATFORM", "minimal");
    // The application reads the platform setting when it is constructed, so the variables above
    // must be set before this line. The test object is declared after it and is therefore
    // destroyed first, while the application still exists.
    QApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
