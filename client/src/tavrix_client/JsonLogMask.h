#pragma once

#include <QString>

namespace korvanta::tavrix {

// The text with the value of every "password" member replaced by "***", for
// log lines of JSON commands and replies. Works on text that is no JSON or
// was cut short: a value that runs to the end of the text is masked too.
QString maskPasswords(const QString& text);

} // namespace korvanta::tavrix
