#pragma once

#include <string>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

/// Where a download may be written. The local name is the last path
/// component of the requested name, so a server-side path can never place
/// the file outside the folder; the two log types get ".zip" appended.
struct DownloadTarget
{
    std::string localPath; ///< "<folder>/<name>"; empty when refused
    std::string refusal;   ///< why the download is refused; empty when allowed

    /// Refuses an empty name, ".", "..", a name ending in "/", a name holding
    /// a NUL, and a folder that does not exist, is not a folder or cannot be
    /// written.
    static DownloadTarget resolve(const std::string& requestedName, int fileType,
                                  const std::string& folder);
};

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
