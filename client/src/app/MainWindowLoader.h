#pragma once

#include <iosfwd>

class QQmlApplicationEngine;
class QUrl;

// Exit code of a client whose main window did not load.
inline constexpr int EXIT_NO_MAIN_WINDOW = 1;

// Loads the main window into the engine. True when it has a root object;
// otherwise the failure goes to the log and to errors, and the caller ends
// the process: without a window the client would run on, unseen, holding the
// single-instance guard, and every later start would be refused.
bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url, std::ostream& errors);
