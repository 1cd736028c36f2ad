/*
 * Wraps Qt's event delivery so that exceptions from handlers become warnings in the log.
 */
#include "app/TavrixApplication.h"

#include <logging_manager/LogStream.h>

#include <exception>

TavrixApplication::TavrixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TavrixApplication::~TavrixApplication() = default;

bool TavrixApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        logger.warnStream() << "FIX unhandled exception: " << e.what();
    } catch (...) {
        logger.warnStream() << "FIX unhandled exception!";
    }
    // Reached only after a caught exception; otherwise Qt's own result has been returned.
    return true;
}
