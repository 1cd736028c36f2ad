#pragma once

#include <memory>
#include <ostream>
#include <string>

// Opens the plain log file for writing, replacing what it held. A new file
// gets owner read/write and group/other read (less under the umask); the mode
// of an existing file is left alone, and a symbolic link in its place is
// refused. Throws std::filesystem::filesystem_error when the file cannot be
// opened (missing folder, no permission, a link).
std::unique_ptr<std::ostream> openLogFile(const std::string& path);
