#pragma once

#include <QString>

// The check of the recording folder name that the operator types before the
// server is asked to record into it. Pure functions: callable from any thread.
namespace korvanta::server_context {

enum class RecordDirectoryCheck {
    Valid,
    Empty,
    InvalidSymbols,
};

// A drive path (letter, ":", "\" and parts separated by "\") whose parts are
// valid Windows names, or a bare name or path whose parts, separated by "/"
// or "\", are portable names (ASCII letters, digits, ".", "_" and "-"; no
// leading "-" or "."): the server's own folder is an absolute POSIX path.
// Empty parts are dropped.
bool isValidRecordDirectory(const QString& name);

RecordDirectoryCheck checkRecordDirectory(const QString& name);

// The operator's message for a refused name: empty for Valid.
QString recordDirectoryProblem(RecordDirectoryCheck check);

} // namespace korvanta::server_context
