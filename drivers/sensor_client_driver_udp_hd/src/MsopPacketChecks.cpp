#include "sensor_client_driver_udp_hd/MsopPacketChecks.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

#include "sensor_client_driver_udp_hd/SteadyClock.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

using namespace udphd;

MsopPacketChecks::MsopPacketChecks(const IO_Sensor_Client_Params& params,
                                   std::shared_ptr<DeviceInfoDriver> deviceInfo, Hooks hooks)
    : LoggedComponent("UDP HD Driver MSOP")
    , parser_(params, std::move(deviceInfo))
    , hooks_(std::move(hooks))
    , lastPacketTime_(steadyNowNs())
{
}

bool MsopPacketChecks::onPacket(const std::uint8_t* data, std::size_t size)
{
    if (!isProcessingEnabled()) {
        return true;
    }
    const std::int64_t now = steadyNowNs();
    const std::int64_t intervalMs = (now - lastPacketTime_) / 1000000;
    if (intervalMs > kIntervalLogMs) {
        logger.debugStream() << "Packet interval is too much: " << intervalMs << "ms";
    }
    lastPacketTime_ = now;
    if (!hooks_.deviceAccepted()) {
        return true;
    }
    if (size < kMsopSize) {
        if (wrongSize_.count()) {
            logger.errorStream() << "Wrong packet size, expected: " << kMsopSize << " got: " << size
                                 << " (" << wrongSize_.total() << " so far)";
        }
        return false;
    }
    for (int b = 0; b < kBlocks; ++b) {
        if (data[kBlockSize * b] != kBlockMarker0 || data[kBlockSize * b + 1] != kBlockMarker1) {
            if (wrongStructure_.count()) {
                logger.errorStream()
                    << "Packet block structure mismatch (" << wrongStructure_.total() << " so far)";
            }
            return false;
        }
    }
    if (!parser_.selectModel(data, size)) {
        return false;
    }
    buffer_.insert(timeKey(data), std::vector<std::uint8_t>(data, data + kMsopSize));
    buffer_.step(hooks_.enqueuePacket, logger);
    if (buffer_.dropped() != reportedDropped_ && hooks_.sequenceDropped) {
        hooks_.sequenceDropped(buffer_.dropped() - reportedDropped_,
                               buffer_.otherClockDropped() - reportedOtherClock_);
        reportedDropped_ = buffer_.dropped();
        reportedOtherClock_ = buffer_.otherClockDropped();
    }
    return true;
}

void MsopPacketChecks::reopen()
{
    buffer_.forgetLastKey();
    parser_.publish();
}

std::int64_t MsopPacketChecks::timeKey(const std::uint8_t* data)
{
    // The calendar second changes once per ~1,700 packets: convert it only
    // when it does. mktime reads the process's time zone state, whose
    // internal lock the thread checker cannot see; one lock here covers it.
    thread_local std::uint8_t lastFields[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    thread_local std::int64_t lastSeconds = 0;
    if (std::memcmp(lastFields, data + kTimeOffset, sizeof lastFields) != 0) {
        std::tm calendar{};
        calendar.tm_year = 2000 + data[kTimeOffset] - 1900;
        calendar.tm_mon = data[kTimeOffset + 1] - 1;
        calendar.tm_mday = data[kTimeOffset + 2];
        calendar.tm_hour = data[kTimeOffset + 3];
        calendar.tm_min = data[kTimeOffset + 4];
        calendar.tm_sec = data[kTimeOffset + 5];
        calendar.tm_isdst = 0;
        static std::mutex timeZoneMutex;
        {
            std::lock_guard<std::mutex> lock(timeZoneMutex);
            lastSeconds = static_cast<std::int64_t>(std::mktime(&calendar));
        }
        std::memcpy(lastFields, data + kTimeOffset, sizeof lastFields);
    }
    // The fields come from the network unchecked: mktime carries month 255
    // or day 255 over into centuries ahead. Such seconds saturate at what the
    // key can hold with any nanoseconds added, so the key still sorts after
    // every real time instead of overflowing.
    constexpr std::int64_t kSecondsBound =
        std::numeric_limits<std::int64_t>::max() / 1000000000LL - 3;
    const std::int64_t seconds = std::clamp(lastSeconds, -kSecondsBound, kSecondsBound);
    std::int32_t nanoseconds;
    std::memcpy(&nanoseconds, data + kNanosecondsOffset, sizeof nanoseconds);
    return seconds * 1000000000LL + nanoseconds;
}

} // namespace client
} // namespace korvanta
