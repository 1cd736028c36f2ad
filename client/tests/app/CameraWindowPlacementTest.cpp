// Where the main window puts the PTZ camera windows, which stay on top of
// it: over the 3-D view, never over the top bar (logo, LIVE, navigation),
// the bottom bar or the settings panel (its CONFIRM), wherever the operator
// clicked and also for the calibration wizard.
#include "ClientTestEnvironment.h"
#include "MainWindowHarness.h"

#include <QApplication>
#include <QQuickItem>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <utility>

namespace {

QRect globalRectOf(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        return {};
    }
    return QRect(item->mapToGlobal(QPointF(0, 0)).toPoint(),
                 QSize(int(item->width()), int(item->height())));
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1x%2+%3+%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y());
}

} // namespace

class CameraWindowPlacementTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientTestEnvironment> client;

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
    }

    // A window opened from a click is 40 % of the desktop wide, its picture
    // 16:9, and lies at the click, moved left by its width in the desktop's
    // right half and up by its height in the lower half, as long as that
    // covers no control; otherwise it is moved onto the 3-D view.
    void cameraWindowsStayOffTheControls_data()
    {
        QTest::addColumn<QString>("opener"); // "click" or "wizard"
        QTest::addColumn<QPointF>("click");  // share of the main window
        QTest::addColumn<bool>("atClick");   // where the click puts it
        QTest::newRow("click over the logo") << "click" << QPointF(0.01, 0.01) << false;
        QTest::newRow("click at the bottom right") << "click" << QPointF(0.99, 0.99) << false;
        QTest::newRow("click at the 3-D view's left") << "click" << QPointF(0.02, 0.3) << true;
        QTest::newRow("calibration wizard") << "wizard" << QPointF() << false;
    }

    void cameraWindowsStayOffTheControls()
    {
        QFETCH(QString, opener);
        QFETCH(QPointF, click);
        QFETCH(bool, atClick);
        MainWindowHarness main(client->board());
        QVERIFY(main.loaded());
        QTRY_VERIFY(main.window->isExposed());
        const QString ip = QStringLiteral("10.2.2.2");
        const QRect frame = main.window->geometry();
        const QPoint clicked(frame.x() + int(frame.width() * click.x()),
                             frame.y() + int(frame.height() * click.y()));
        if (opener == QLatin1String("click")) {
            main.openCameraWindow("cam", ip, "u", "p", clicked);
        } else {
            main.startCalibration(ip);
        }
        QTRY_VERIFY(main.callForm("isCameraWindowOpen", {ip}).toBool());
        QObject* camera = main.cameraWindow(ip);
        QVERIFY(camera);
        QCOMPARE(camera->property("bConfirmButtonRequired").toBool(), opener == "wizard");
        QCOMPARE(camera->property("tavrixContext").value<QObject*>(), main.context);
        const QRect placed(camera->property("posX").toInt(), camera->property("posY").toInt(),
                           camera->property("rectWidth").toInt(),
                           camera->property("rectHeight").toInt());
        QCOMPARE(qobject_cast<QWindow*>(camera)->geometry(), placed);

        const QRect view = globalRectOf(main.item("visualizer"));
        QVERIFY2(view.contains(placed), qPrintable(rectText(placed) + " out of " + rectText(view)));
        const int panelWidth = 300;
        const QRect panelArea(frame.right() + 1 - panelWidth, frame.top(), panelWidth,
                              frame.height());
        for (const auto& [name, controls] :
             {std::pair<const char*, QRect>{"top bar", globalRectOf(main.item("topBar"))},
              {"bottom bar", globalRectOf(main.item("bottomBar"))},
              {"settings panel", panelArea}}) {
            QVERIFY2(!placed.intersects(controls),
                     qPrintable(QStringLiteral("%1 over the %2 at %3")
                                    .arg(rectText(placed), name, rectText(controls))));
        }
        if (opener == QLatin1String("wizard")) {
            return;
        }
        const QRect available = main.window->screen()->availableGeometry();
        const int width = int(available.width() * 0.40);
        QCOMPARE(placed.width(), width);
        QCOMPARE(placed.height(), int(width * 9.0 / 16 + 23 + 45));
        if (atClick) {
            const QPoint wanted(
                clicked.x() - (clicked.x() > available.width() / 2 ? placed.width() : 0),
                clicked.y() - (clicked.y() > available.height() / 2 ? placed.height() : 0));
            QVERIFY2((placed.topLeft() - wanted).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1 for a click at %2, %3")
                                    .arg(rectText(placed))
                                    .arg(clicked.x())
                                    .arg(clicked.y())));
        }
    }
};

int tavrix_qtest_CameraWindowPlacementTest(int argc, char* argv[])
{
    // Software rendering: the window needs no OpenGL on the test machine.
    qputenv("QT_QUICK_BACKEND", "software");
    // The offscreen platform places and sizes windows as asked (the minimal
    // one keeps them where they were made, on a screen of 240 by 320).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CameraWindowPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraWindowPlacementTest.moc"
