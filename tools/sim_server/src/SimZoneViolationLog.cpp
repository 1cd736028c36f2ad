/*
 * Builds a zip archive in memory, byte by byte, around a fixed CSV text. The text is made first,
 * because its checksum and size go into both the local header and the central directory. The
 * archive string grows strictly in file order, so its current length gives the offsets that the
 * closing record needs. Numbers are written low byte first whatever the host's byte order.
 */
#include "SimZoneViolationLog.h"

#include <cstdint>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace {

std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives an all-ones mask when the low bit is set and zero otherwise,
            // so the polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// The fields that the local and the central header share, from "version
// needed" to the name's length: stored, no flags, 2026-12-01 08:00.
void putEntryFields(std::string& out, const std::string& name, const std::string& content)
{
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    // DOS time keeps the hour in the top five bits: 8 << 11 is 0x4000, with minutes and seconds
    // zero.
    put16(out, 8 << 11);
    // DOS dates count years from 1980: 46 << 9, month 12 << 5 and day 1 combine to 0x5D81.
    put16(out, static_cast<std::uint16_t>(((2026 - 1980) << 9) | (12 << 5) | 1));
    put32(out, crc32(content));
    put32(out, static_cast<std::uint32_t>(content.size()));
    put32(out, static_cast<std::uint32_t>(content.size()));
    put16(out, static_cast<std::uint16_t>(name.size()));
}

} // namespace

std::string demoZoneViolationLogText()
{
    return "time,zone_uuid,zone_name,trigger,track_id\n"
           "2026-12-01T08:02:11Z,3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c,Gate,ENTER,17\n"
           "2026-12-01T08:02:19Z,3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c,Gate,EXIT,17\n"
           "2026-12-01T08:15:42Z,3f1c2a9e-5b7d-4e21-9a0c-1d2e3f4a5b6c,Gate,ENTER,23\n";
}

std::string demoZoneViolationLogArchive()
{
    const std::string name = "zoneViolationLogs.csv";
    const std::string content = demoZoneViolationLogText();
    std::string archive;
    put32(archive, 0x04034b50u);
    putEntryFields(archive, name, content);
    put16(archive, 0);
    archive += name;
    archive += content;

    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    put32(archive, 0x02014b50u);
    put16(archive, 20);
    putEntryFields(archive, name, content);
    put16(archive, 0); // extra
    put16(archive, 0); // comment
    put16(archive, 0); // disk
    put16(archive, 0); // internal attributes
    put32(archive, 0); // external attributes
    put32(archive, 0); // local header offset
    archive += name;
    // Taken before the end record is appended, so it covers the single directory entry: 46 fixed
    // bytes plus the 21-byte name, 67 in all.
    const auto directorySize = static_cast<std::uint32_t>(archive.size()) - directoryOffset;

    put32(archive, 0x06054b50u);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, 1);
    put16(archive, 1);
    put32(archive, directorySize);
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
