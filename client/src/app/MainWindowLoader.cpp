/*
 * Loads a QML document into an engine and reports a failure both to the log and to the caller's
 * stream.
 */
#include "app/MainWindowLoader.h"

#include <logging_manager/LogStream.h>
#include <logging_manager/LoggingManager.h>

#include <QQmlApplicationEngine>
#include <QUrl>

#include <ostream>
#include <string>

bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, std::ostream& errors)
{
    engine.load(url);
    // load() returns nothing, so an empty list of root objects is the sign of failure.
    if (!engine.rootObjects().isEmpty()) {
        return true;
    }

    const std::string message = "ERROR: the main window " + url.toString().toStdString() +
                                " could not be loaded; the QML errors are in the log.";
    LoggingManager::getInstance().getLogger("TavrixClient").errorStream() << message;
    errors << message << std::endl;
    return false;
}
