// Entry of the client: decides whether this process may run beside another
// client, prepares the Qt environment, sets up logging, creates the client's
// process-wide objects (ClientObjects), loads the main window and runs the
// event loop.
//
// The order is binding: the environment and the application attributes only
// work before the application object exists, the logging set-up needs it, and
// the process-wide objects need both.

#include "app/AllocatorTuning.h"
#include "app/ClientObjects.h"
#include "app/MainWindowLoader.h"
#include "app/SingleInstanceGuard.h"
#include "app/StartupArguments.h"
#include "app/TavrixApplication.h"
#include "logging/ClientLogging.h"
#include "logging/QtMessageHandler.h"

#include <logging_manager/LogStream.h>
#include <logging_manager/LoggingManager.h>

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>
#include <QUrl>
#include <QtDebug>

#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

const char* const INSTANCE_KEY = "Tavrix-Client";
const char* const VERSION = "2.4.520";
const char* const APPLICATION_NAME = "Korvanta Tavrix Client";
const char* const VERSION_PATTERN = "Korvanta Tavrix Client v%1";
const char* const ORGANISATION_NAME = "Korvanta";
const char* const ORGANISATION_DOMAIN = "korvanta.example";
const char* const WINDOW_ICON = ":/gui/images/tavrixlogo-256.png";
const char* const MAIN_QML = "qrc:/gui/qml/main.qml";
const char* const LOGGER_PATH_ERROR = "INCORRECT_LOGGER_PATH";

} // namespace

// Outside any namespace: the macro declares the bundle's registration
// function where it is used.
static void initImageResources() { Q_INIT_RESOURCE(images); }

int main(int argc, char* argv[])
{
    // Before Qt starts the threads whose heaps it concerns.
    startup::keepFrameMemoryInHeap();
    initImageResources();

    const bool multi = startup::hasMultiSwitch(argc, argv);

    // Built in every case, so that a stale segment of a crashed holder is
    // cleared even by a "-multi" start.
    SingleInstanceGuard guard(QString::fromLatin1(INSTANCE_KEY));
    if (multi) {
        // A plain line: it is a notice, not a warning, and lands in logs.
        std::cout << "Multiple instances of Tavrix Client on this system allowed" << std::endl;
    } else if (!guard.tryToRun()) {
        std::cerr << "\x1b[1;33m\n"
                  << "Cannot start more than one instance of Tavrix Client on this system!"
                  << "\x1b[0m\n";
        std::cerr.flush();
        return 0;
    }

    qputenv("QSG_INFO", "1");

    // QT_OPENGL would choose OpenGL ES on a platform that offers both; the
    // Qt of Linux distributions is built for desktop OpenGL only, so the
    // choice is left to Qt here.
    QGuiApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);

    TavrixApplication app(argc, argv);
    QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(WINDOW_ICON)));

    QString initError;
    try {
        setupLogging();
    } catch (const std::exception& e) {
        std::cerr << "ERROR loading logger settings:" << e.what() << std::endl;
        initError = QString::fromLatin1(LOGGER_PATH_ERROR);
    }

    LoggingManager::getInstance().getLogger(CLIENT_LOGGER).infoStream()
        << "Korvanta Tavrix Client - v " << VERSION;

    qInstallMessageHandler(qtMessageHandler);

    QCoreApplication::setOrganizationName(QString::fromLatin1(ORGANISATION_NAME));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(ORGANISATION_DOMAIN));

    const QString versionText =
        QString::fromLatin1(VERSION_PATTERN).arg(QString::fromLatin1(VERSION));
    QCoreApplication::setApplicationName(QString::fromLatin1(APPLICATION_NAME));
    QCoreApplication::setApplicationVersion(versionText);

    for (QScreen* screen : QGuiApplication::screens()) {
        screen->setOrientationUpdateMask(Qt::PortraitOrientation | Qt::LandscapeOrientation |
                                         Qt::InvertedPortraitOrientation |
                                         Qt::InvertedLandscapeOrientation);
    }

    ClientObjects clientObjects;

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("msgBoard"), &clientObjects.board());
    engine.rootContext()->setContextProperty(QStringLiteral("initError"), initError);

    const QStringList arguments = QCoreApplication::arguments();
    if (const auto testSwitch = startup::parseTestSwitch(arguments)) {
        qInfo().noquote() << testSwitch->announcement;
        if (!testSwitch->formatOk) {
            qWarning().noquote() << testSwitch->usage;
        }
        engine.rootContext()->setContextProperty(testSwitch->propertyName, testSwitch->values);
    }

    if (!loadMainWindow(engine, QUrl(QString::fromLatin1(MAIN_QML)), std::cerr)) {
        std::exit(EXIT_NO_MAIN_WINDOW);
    }

    // "-c" would keep a console window of the client's own visible; on Linux
    // the client keeps the terminal it was started from, so there is nothing
    // to hide.

    int exitCode = 0;
    try {
        exitCode = app.exec();
    } catch (const std::exception& e) {
        qCritical() << "Caught an exception " << e.what();
        exitCode = 0;
    } catch (...) {
        qCritical() << "Caught an exception ...";
        exitCode = 0;
    }

    // The engine, the application object, the client's objects and the guard live until
    // the process ends; the system releases the guard's segment.
    std::exit(exitCode);
}
