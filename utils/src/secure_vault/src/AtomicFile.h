#pragma once

#include <string>

namespace korvanta {
namespace vault {

// Replaces the file at path by one holding content, readable and writable by
// its owner only (0600): written to a temporary file in the same folder,
// synced and renamed over the path, so that the path holds the old or the new
// content at every moment and a symbolic link at the path is replaced rather
// than followed. Throws std::system_error (the path and the system's reason,
// never the content) and leaves no temporary file behind on failure.
void replaceFile(const std::string& path, const std::string& content);

} // namespace vault
} // namespace korvanta
