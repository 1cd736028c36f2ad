#pragma once

#include "app/ClientObjects.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The client started as main starts it, for tests of its models and screens:
// a user data folder of the test's own (DOWNLOADS, where the client settings
// and the status messages go, and XDG_CONFIG_HOME, where Qt's own dialogs
// keep theirs), then the client's process-wide objects (board, settings,
// status bar model, QML registrations). Build one per test program, on the GUI
// thread, after the application object exists; it replaces the environment
// values for the rest of the process.
class ClientTestEnvironment
{
public:
    ClientTestEnvironment();

    // Whether the user data folder could be created.
    bool isValid() const { return userFolder_.isValid(); }
    QString userFolder() const { return userFolder_.path(); }
    korvanta::tavrix::messaging::UiMsgBoard& board() { return objects_->board(); }

private:
    QTemporaryDir userFolder_;
    std::unique_ptr<ClientObjects> objects_;
};
