#pragma once

// Fuzz targets of Qt code: the log and Qt's messages quiet (or watched), and
// one application for every run of the program. Header-only; only targets
// that link Qt include it.

#include "FuzzQuietLogging.h"

#include <QCoreApplication>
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
// what the runs keep for the next one (singletons, a scene) may need it.
template <typename Application = QCoreApplication>
Application& qtApplication(const char* name, QtMessageHandler handler = &dropQtMessage)
{
    quietQt(handler);
    static std::string program = name;
    static int argc = 1;
    static char* argv[] = {&program[0], nullptr};
    static Application* const application = new Application(argc, argv);
    return *application;
}

} // namespace fuzz
} // namespace korvanta
