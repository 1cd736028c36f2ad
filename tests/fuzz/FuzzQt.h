#pragma once

// Fuzz targets of Qt code: the log and Qt's messages quiet (or watched), and
// one application for every run of the program. Header-only; only targets
// that link Qt include it.

#include "FuzzProgramEnd.h"
#include "FuzzQuietLogging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>

#include <string>

namespace korvanta {
namespace fuzz {

inline void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The project's log records go nowhere and Qt's messages to handler (by
// default nowhere too). Once a program: a later call changes nothing.
inline void quietQt(QtMessageHandler handler = &dropQtMessage)
{
    static const bool once = [handler] {
        quietLogging();
        qInstallMessageHandler(handler);
        return true;
    }();
    (void)once;
}

// quietQt(handler), then the program's one application, made on the first
// call with name as its program name. It lives until the program ends, as
// what the runs keep for the next one (singletons, a scene) may need it. At
// the replay program's end it quits as the client's does: its event loop
// ends, so that aboutToQuit stops the threads that wait for it (the HTTP
// client's worker), and what was deleted later is deleted.
template <typename Application = QCoreApplication>
Application& qtApplication(const char* name, QtMessageHandler handler = &dropQtMessage)
{
    quietQt(handler);
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {&program[0], nullptr};
    static Application* const application = [] {
        auto* made = new Application(argc, argv);
        atProgramEnd([made] {
            QMetaObject::invokeMethod(made, &QCoreApplication::quit, Qt::QueuedConnection);
            made->exec();
        });
        return made;
    }();
    return *application;
}

} // namespace fuzz
} // namespace korvanta
