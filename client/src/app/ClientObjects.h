#pragma once

#include "messages/UiMsgBoard.h"

#include <memory>

// The client's process-wide objects, created by the constructor in the order
// they depend on each other:
//   1. the UI message board, through which native code and the screens post
//      operator messages (the board built last is the process's board);
//   2. the visualizer settings, read from the user data folder, which the
//      environment (DOWNLOADS or its fallbacks) must name by then;
//   3. the status bar model, which reads its level from those settings and
//      listens to the board;
//   4. the QML registrations of every feature folder, whose singletons are
//      these objects and the features' own.
// Build one on the GUI thread, after the application object exists (the
// settings are written when it quits) and after logging is set up (the
// settings and the model log while starting), before a QML engine loads a
// screen. main and the QML test fixture both start the client this way.
// The settings, the model and the other singletons live until the process
// ends; the board lives as long as this object.
class ClientObjects
{
public:
    ClientObjects();
    ~ClientObjects();

    ClientObjects(const ClientObjects&) = delete;
    ClientObjects& operator=(const ClientObjects&) = delete;

    korvanta::tavrix::messaging::UiMsgBoard& board() { return *board_; }

private:
    std::unique_ptr<korvanta::tavrix::messaging::UiMsgBoard> board_;
};
