#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <boost/asio/steady_timer.hpp>

#include <core/Signal.h>
#include <sensor_client/DeviceInfoDriver.h>
#include <sensor_client/IO_Client.h>

namespace korvanta {
namespace client {

class IO_Context;
class IO_Context_MSOP;
class IO_Context_DIFOP;

/// The sensor client of one lidar: receives its point-data (port 2368) and
/// device-info (port 2369) datagrams, hands the point-data packets to the
/// host in time order on a consumer thread, and writes the configuration
/// the host asks for. Clients whose sensors send to one local address
/// share one socket (see UdpClientContainer).
///
/// Thread rules: `run` blocks the host thread that calls it, which then runs
/// every socket and timer handler; sockets and timers are touched by that
/// thread only. `stop`, `setParameters`, `deviceProperties`, `deviceInfo`
/// and the connect operations may be called from any thread: `stop` sets the
/// stop flag, disables processing under the contexts' locks and stops the
/// I/O context, and `run`'s thread then cancels and closes its sockets and
/// timers itself. Device properties live behind the device-info object's
/// lock.
class UdpHDLidarClient : public IO_Client, public std::enable_shared_from_this<UdpHDLidarClient>
{
public:
    using StartCallback = std::function<bool(boost::asio::io_context&)>;
    using DeviceInfoCallback = std::function<void(const DeviceInfo::Properties&)>;
    using PassiveTable = std::unordered_map<std::uint32_t, std::shared_ptr<UdpHDLidarClient>>;

    static constexpr std::int64_t kSilenceMs = 20000;
    static constexpr std::int64_t kStallWaitMs = 1000;

    explicit UdpHDLidarClient(const IO_Sensor_Client_Params& params);
    ~UdpHDLidarClient() override;

    bool setParameters(const Configuration& configuration, const ResultCallback& callback,
                       bool strict) override;
    /// A snapshot of the device properties, private to the calling thread
    /// and valid until its next call; the live map is behind `deviceInfo`.
    DeviceInfo::Properties& deviceProperties() override;
    bool isReady() const override { return true; }
    std::shared_ptr<DeviceInfo> deviceInfo() override { return deviceInfo_; }
    kcl::Connection
    connectToSensorState(const std::function<void(const SensorState&)>& callback) override;
    void run() override;
    bool stop(bool active) override;
    void setDeviceUser(const std::string& user) override;
    void setDevicePwd(const std::string& password) override;
    void enqueuePacket(std::vector<std::uint8_t>&& packet) override;
    void cleanUp();

    /// Set by discovery before `run`.
    void setStartCallback(StartCallback callback) { startCallback_ = std::move(callback); }
    void setDeviceInfoCallback(DeviceInfoCallback callback)
    {
        deviceInfoCallback_ = std::move(callback);
    }

    /// Counters of the packet queue, read under its lock.
    Statistics packetStatistics() const override;
    /// Counts packets that the time ordering dropped.
    void countSequenceDropped(std::uint64_t dropped, std::uint64_t otherClock);
    bool isStopped() const { return stop_.load(); }
    bool deviceAccepted() const { return deviceAccepted_.load(); }
    const std::shared_ptr<DeviceInfoDriver>& deviceInfoDriver() const { return deviceInfo_; }
    std::shared_ptr<IO_Context_MSOP> msopContext() const;
    std::shared_ptr<IO_Context_DIFOP> difopContext() const;

    /// Test seam: shorter silence interval and stall wait, in milliseconds.
    static void setTimingForTest(std::int64_t silenceMs, std::int64_t stallWaitMs);

private:
    friend class IO_Context;
    friend class IO_Context_MSOP;
    friend class IO_Context_DIFOP;
    friend class UdpClientContainer;

    std::string target() const;
    void openContexts(bool reopen);
    void consumerLoop();
    void ioLoop();
    void passiveLoop();
    void armSilence();
    void onDeadline(const boost::system::error_code& error);
    void onSilence(const boost::system::error_code& error);
    void wakeAll();
    void shutDownSockets();
    PassiveTable& passiveTable() { return passiveTable_; }

    kcl::Signal<SensorState> stateSignal_;
    std::thread consumer_;
    std::shared_ptr<DeviceInfoDriver> deviceInfo_;

    std::deque<PacketPtr> queue_;
    mutable std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    std::mutex passiveMutex_;
    std::condition_variable passiveCondition_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> deviceAccepted_{false};
    std::atomic<bool> stallWarned_{false};
    std::atomic<bool> running_{false};

    mutable std::mutex contextsMutex_;
    std::shared_ptr<IO_Context_MSOP> msop_;
    std::shared_ptr<IO_Context_DIFOP> difop_;
    std::uint32_t packetsSinceCheck_ = 0;

    boost::asio::steady_timer deadline_;
    boost::asio::steady_timer silence_;
    StartCallback startCallback_;
    DeviceInfoCallback deviceInfoCallback_;

    // The configuration waiting for the next device-info packet, and the
    // callback of the one in flight; shared with the host's threads.
    std::mutex configMutex_;
    bool configurationScheduled_ = false;
    std::int64_t lastScheduled_ = 0;
    std::optional<Configuration> pendingConfiguration_;
    ResultCallback pendingCallback_;

    PassiveTable passiveTable_;
    std::exception_ptr consumerError_;
};

} // namespace client
} // namespace korvanta
