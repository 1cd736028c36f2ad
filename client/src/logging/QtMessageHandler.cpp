#include "logging/QtMessageHandler.h"

#include "logging/ClientLogging.h"

#include <logging_manager/Logger.h>
#include <logging_manager/LoggingManager.h>
#include <logging_manager/Streamer.h>

#include <QByteArray>
#include <QString>

#include <string>

namespace {

// The last element of a path or URL, split at both kinds of separator.
std::string fileNamePart(const char* file)
{
    const char* name = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

// The log sinks write on threads of their own: have them write out what
// they hold before Qt aborts the process.
void flushLogSinks(const Logger& logger)
{
    if (Streamer* streamer = logger.getStreamer()) {
        streamer->drain();
    }
    LoggingManager::getInstance().drainSinks();
}

} // namespace

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::string loggerName = CLIENT_LOGGER;
    if (context.file && *context.file) {
        loggerName += ".";
        loggerName += fileNamePart(context.file);
    }
    const Logger logger = LoggingManager::getInstance().getLogger(loggerName);

    std::string text = " Qt:";
    if (context.function) {
        text += context.function;
    }
    if (context.line != 0) {
        text += " L:" + std::to_string(context.line) + " ";
    }
    text += message.toUtf8().toStdString();

    switch (type) {
    case QtDebugMsg: logger.debugStream() << text; break;
    case QtInfoMsg: logger.infoStream() << text; break;
    case QtWarningMsg: logger.warnStream() << text; break;
    case QtCriticalMsg: logger.errorStream() << text; break;
    case QtFatalMsg:
        logger.errorStream() << text;
        flushLogSinks(logger);
        break;
    default: break;
    }
}
