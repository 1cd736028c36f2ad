#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// Qt's message handler for the client: every diagnostic of Qt and QML goes to
// the logger "TavrixClient", or to its sub-logger named after the source file
// of the message ("TavrixClient.main.qml").
//
// Debug, info and warning go to the matching level, critical and fatal to
// error. A fatal message is written out before the handler returns, because
// Qt aborts the process right after it.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
