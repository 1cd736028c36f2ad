/*
 * Turns a requested name, a file type and a folder into the local path for a download, or into the
 * reason why there is none. The checks run in order, and the first that fails fills refusal and
 * returns with localPath empty.
 */
#include "DownloadTarget.h"

#include "tavrix_service.pb.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

DownloadTarget DownloadTarget::resolve(const std::string& requestedName, int fileType,
                                       const std::string& folder)
{
    DownloadTarget target;
    if (requestedName.find('\0') != std::string::npos) {
        target.refusal = "the file name holds a NUL character";
        return target;
    }
    const auto slash = requestedName.find_last_of('/');
    // For "logs/day.txt" this leaves "day.txt"; for "logs/" it leaves an empty name, which is
    // refused next.
    std::string name = slash == std::string::npos ? requestedName : requestedName.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        target.refusal = "no file name in \"" + requestedName + "\"";
        return target;
    }
    if (folder.empty() || folder.find('\0') != std::string::npos) {
        target.refusal = "no target folder given";
        return target;
    }
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        target.refusal = "the folder \"" + folder + "\" does not exist";
        return target;
    }
    // Creating a file in a folder takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        target.refusal = "the folder \"" + folder + "\" cannot be written";
        return target;
    }
    if (fileType == protobuf::USER_ACTIVITY_LOG || fileType == protobuf::ZONE_VIOLATION_LOG) {
        name += ".zip";
    }
    // The folders "/tmp" and "/tmp/" both give "/tmp/day.txt".
    target.localPath = folder.back() == '/' ? folder + name : folder + "/" + name;
    return target;
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
