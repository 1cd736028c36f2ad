// End-to-end test of the client program: starts tavrix_ui on the X display
// this test runs on (an Xvfb of its own, see CMakeLists.txt), finds its
// window, looks at it as a person would, closes it through the window
// system and checks how the process ends.

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <vector>

#include "ChildProcess.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace client_e2e_test {
namespace {

using e2e::keepForInspection;
using e2e::sameColour;
using e2e::waitFor;
using e2e::XDisplay;

const QString TITLE = QStringLiteral("Korvanta Tavrix Client v2.4.520");
const QString VERSION_LINE = QStringLiteral("Korvanta Tavrix Client - v 2.4.520");
const QString REFUSAL =
    QStringLiteral("Cannot start more than one instance of Tavrix Client on this system!");
const QString MULTI_NOTICE =
    QStringLiteral("Multiple instances of Tavrix Client on this system allowed");
const QString PROPERTIES_FILE = QStringLiteral("tavrix.client.logging.properties");

// Every wait of this test is bounded; these only decide how long a broken
// client may take before the test gives up.
constexpr int START_TIMEOUT_MS = 90000;
constexpr int SHOW_TIMEOUT_MS = 60000;
// The leak check at a client's end scans the whole of its memory: tens of
// seconds on a loaded machine.
constexpr int END_TIMEOUT_MS = 180000;
constexpr int POLL_MS = 200;

const QRgb TOP_BAR = qRgb(0x02, 0x20, 0x2d);     // Theme.darkBackgroundColor
const QRgb VIEW = qRgb(0x00, 0x00, 0x00);        // Theme.gridFillColor
const int GRID_HUE = 197;                        // Theme.gridCellColor #1E4E62, shaded
const QRgb DIALOG_BODY = qRgb(0x11, 0x2f, 0x3f); // Theme.tabLayoutColor
const QRgb DIALOG_HEAD = qRgb(0x22, 0x40, 0x51); // Theme.lightBackgroundColor

// One client process with a user data folder of its own.
struct Client
{
    QTemporaryDir userData;
    ChildProcess process;

    // "@DIR@" in the properties stands for the user data folder.
    Client(const QStringList& arguments, QByteArray properties)
    {
        if (!properties.isEmpty()) {
            properties.replace("@DIR@", userData.path().toUtf8());
            QFile file(userData.filePath(PROPERTIES_FILE));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(properties);
            }
        }
        process.setProcessEnvironment(
            e2e::clientEnvironment(userData.path(), e2e::FreedBlocks::Kept));
        process.start(QString::fromLocal8Bit(qgetenv("TAVRIX_UI_PROGRAM")), arguments);
    }

    ~Client()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(END_TIMEOUT_MS);
        }
    }

    // QProcess learns of the end of its process in an event loop or a wait,
    // and this test polls without an event loop: look once, without waiting.
    bool running()
    {
        process.waitForFinished(0);
        return process.state() == QProcess::Running;
    }
    // Everything the process wrote so far: a look at its errors while it
    // runs must not hide them from a later check.
    QString errors()
    {
        errorText += QString::fromLocal8Bit(process.readAllStandardError());
        return errorText;
    }
    QString output()
    {
        outputText += QString::fromLocal8Bit(process.readAllStandardOutput());
        return outputText;
    }

private:
    QString errorText;
    QString outputText;
};

} // namespace

class ClientEndToEndTest : public QObject
{
    Q_OBJECT

private:
    XDisplay x;
    std::unique_ptr<Client> first;
    Window firstWindow = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qgetenv("TAVRIX_UI_PROGRAM").isEmpty(),
                 "TAVRIX_UI_PROGRAM names the client program");
        QVERIFY2(x.isOpen(), "no X display: run under xvfb-run");
    }

    // A guarded start: the window appears with the application's title and
    // shows the frame of the interface.
    void startShowsTheMainWindow()
    {
        first.reset();
        QString title;
        const QString failure = startFirst(&title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(title, TITLE);

        QImage image;
        const bool drawn = waitFor(SHOW_TIMEOUT_MS, [&] {
            image = grabWindowOf(*first, firstWindow);
            return !image.isNull() && image.width() > 200 &&
                   sameColour(image.pixel(image.width() / 2, 30), TOP_BAR);
        });
        if (!drawn || qEnvironmentVariableIsSet("TAVRIX_E2E_KEEP_GRABS")) {
            keepForInspection(image, "e2e_main_window.png");
        }
        QVERIFY2(drawn, "the top bar was never drawn");
        QCOMPARE(image.size(), QSize(1440, 830));

        // Top bar: 60 high across the whole width.
        for (int xPos : {70, image.width() / 2, image.width() - 5}) {
            QVERIFY(sameColour(image.pixel(xPos, 5), TOP_BAR));
            QVERIFY(sameColour(image.pixel(xPos, 55), TOP_BAR));
        }
        // The logo stands in the 60 by 60 square at the left of the bar.
        int logoPixels = 0;
        for (int yPos = 9; yPos < 51; ++yPos) {
            for (int xPos = 9; xPos < 51; ++xPos) {
                logoPixels += sameColour(image.pixel(xPos, yPos), TOP_BAR) ? 0 : 1;
            }
        }
        QVERIFY2(logoPixels > 100, "no logo in the top bar");
        // The 3-D view between the bars, in the grid's fill colour, crossed
        // by the ground grid's lines in the cell colour (every 10 m, about
        // 224 pixels apart; none passes through the points sampled here).
        QVERIFY(sameColour(image.pixel(image.width() / 2, image.height() / 2), VIEW));
        QVERIFY(sameColour(image.pixel(5, 65), VIEW));
        // The 3-D scene may draw its first frame after the rest of the window.
        int fillPixels = 0;
        int gridPixels = 0;
        const bool gridDrawn = waitFor(SHOW_TIMEOUT_MS, [&] {
            const QImage view = grabWindowOf(*first, firstWindow);
            if (view.size() != image.size()) {
                return false;
            }
            fillPixels = 0;
            gridPixels = 0;
            for (int xPos = 0; xPos < view.width(); ++xPos) {
                const QRgb pixel = view.pixel(xPos, 300);
                fillPixels += sameColour(pixel, VIEW) ? 1 : 0;
                const QColor colour = QColor::fromRgb(pixel);
                gridPixels +=
                    colour.hsvSaturation() > 90 && qAbs(colour.hsvHue() - GRID_HUE) <= 20 ? 1 : 0;
            }
            return gridPixels >= 5;
        });
        QVERIFY2(gridDrawn, qPrintable(QStringLiteral("%1 grid pixels").arg(gridPixels)));
        QVERIFY(fillPixels + gridPixels * 3 >= image.width() * 95 / 100);
        // The bottom bar: 60 high along the bottom edge.
        for (int xPos : {5, image.width() / 2, image.width() - 5}) {
            QVERIFY(sameColour(image.pixel(xPos, image.height() - 5), TOP_BAR));
            QVERIFY(sameColour(image.pixel(xPos, image.height() - 55), TOP_BAR));
        }
        QVERIFY(sameColour(image.pixel(image.width() / 2, image.height() - 65), VIEW));
    }

    void secondStartIsRefused()
    {
        const QString failure = startFirst();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        Client second({}, QByteArray());
        QVERIFY(second.process.waitForFinished(END_TIMEOUT_MS));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(second.errors().contains(REFUSAL));
        QVERIFY(first->running());
    }

    // "-multi" starts beside the guarded instance. A logging properties file
    // that names a log file in a missing folder fails the logging set-up: the
    // window reports it and the client runs on.
    void badLoggingPropertiesAreReported()
    {
        Client multi({"-multi"}, "logToFile=true\nlogFile=/nonexistent-folder/sub/client.log\n");
        QVERIFY(multi.process.waitForStarted(END_TIMEOUT_MS));

        Window window = 0;
        QVERIFY(waitFor(START_TIMEOUT_MS, [&] {
            return !multi.running() || (window = x.windowOf(multi.process.processId()));
        }));
        QVERIFY2(multi.running(), qPrintable(multi.errors()));

        // The message dialog, 392 by 161, centred in the window.
        QImage image;
        const bool shown = waitFor(SHOW_TIMEOUT_MS, [&] {
            image = grabWindowOf(multi, window);
            if (image.isNull()) {
                return false;
            }
            const QPoint centre(image.width() / 2, image.height() / 2);
            // Left of the message text, and right of the title.
            return sameColour(image.pixel(centre.x() - 186, centre.y() + 10), DIALOG_BODY) &&
                   sameColour(image.pixel(centre.x() + 180, centre.y() - 65), DIALOG_HEAD);
        });
        if (!shown || qEnvironmentVariableIsSet("TAVRIX_E2E_KEEP_GRABS")) {
            keepForInspection(image, "e2e_logger_error.png");
        }
        QVERIFY2(shown, "no error dialog");

        QVERIFY2(requestCloseOf(multi, window), "the window vanished with the process running");
        QVERIFY(multi.process.waitForFinished(END_TIMEOUT_MS));
        QCOMPARE(multi.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(multi.process.exitCode(), 0);
        // A plain line: no terminal escapes around it in a log or a pipe.
        QVERIFY(multi.output().split('\n').contains(MULTI_NOTICE));
        QVERIFY(multi.errors().contains("ERROR loading logger settings:"));
    }

    void closingEndsTheProcessCleanly()
    {
        const QString failure = startFirst();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(requestCloseOf(*first, firstWindow),
                 "the window vanished with the process running");
        QVERIFY(first->process.waitForFinished(END_TIMEOUT_MS));
        QCOMPARE(first->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->process.exitCode(), 0);

        QFile log(firstLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(VERSION_LINE));
    }

private:
    // The guarded client that the cases share, started unless it runs (a
    // case run alone finds none) and shown in a window, with its log in its
    // user data folder. Empty, or why it did not show.
    QString startFirst(QString* title = nullptr)
    {
        if (first && first->running() && firstWindow) {
            return QString();
        }
        first =
            std::make_unique<Client>(QStringList{}, "logToFile=true\nlogFile=@DIR@/client.log\n");
        firstWindow = 0;
        if (!first->process.waitForStarted(END_TIMEOUT_MS)) {
            return QStringLiteral("the client did not start");
        }
        const bool shown = waitFor(START_TIMEOUT_MS, [&] {
            return !first->running() ||
                   (firstWindow = x.windowOf(first->process.processId(), title));
        });
        if (first->running()) {
            return shown ? QString() : QStringLiteral("no window");
        }
        const QString errors = first->errors();
        if (errors.contains(REFUSAL)) {
            return QStringLiteral(
                "another tavrix_ui holds the single-instance guard on this machine, so this "
                "client refused to start; run the test in an IPC namespace of its own "
                "(unshare -i, as CTest does through tests/support/isolated_run.sh)");
        }
        return QStringLiteral("the client ended without a window: ") + errors;
    }

    // The client's window grabbed. A null image when the window is gone or
    // not viewable; then the window is looked up again for the next poll.
    QImage grabWindowOf(Client& client, Window& window)
    {
        QImage image = x.grab(window);
        if (image.isNull()) {
            window = x.windowOf(client.process.processId());
        }
        return image;
    }

    // Sends the close request to the client's window, looking it up again
    // while it is gone.
    bool requestCloseOf(Client& client, Window& window)
    {
        return waitFor(END_TIMEOUT_MS, [&] {
            if (x.requestClose(window)) {
                return true;
            }
            window = x.windowOf(client.process.processId());
            return false;
        });
    }

    QString firstLogPath() const
    {
        return first ? first->userData.filePath("client.log") : QString();
    }
};

} // namespace client_e2e_test

#define main tavrix_qtest_client_e2e_test
QTEST_GUILESS_MAIN(client_e2e_test::ClientEndToEndTest)
#undef main
#include "client_e2e_test.moc"
