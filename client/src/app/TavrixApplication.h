#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QApplication>

// The client's application object. An exception thrown by any event handler
// is logged and the event counts as handled, so that a fault in one handler
// does not end the client.
class TavrixApplication : public QApplication, public LoggedComponent
{
public:
    // argc must outlive the application (Qt keeps the reference).
    TavrixApplication(int& argc, char** argv);
    ~TavrixApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
