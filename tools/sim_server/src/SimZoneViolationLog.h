#pragma once

#include <string>

namespace korvanta {
namespace tavrix {
namespace sim {

/// The demonstration site's zone violation log as the server hands it out:
/// a zip archive (stored, not compressed) holding one file,
/// "zoneViolationLogs.csv", with a few violations of the event zone "Gate".
std::string demoZoneViolationLogArchive();

/// The CSV text inside the archive.
std::string demoZoneViolationLogText();

} // namespace sim
} // namespace tavrix
} // namespace korvanta
