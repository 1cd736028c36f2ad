#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/address_v4.hpp>

#include <sim_lidar/SimulatedSensor.h>
#include <test_support/Wait.h>

#include "UdpHdTestLog.h"
#include "sensor_client_driver_udp_hd/SocketErrors.h"
#include "sensor_client_driver_udp_hd/UdpClientContainer.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"

namespace udphd_test {

using namespace korvanta::client;
using korvanta::sim_lidar::SimulatedSensor;
using namespace std::chrono_literals;

/// Makes a client the way the plug-in's factory does: shared, and
/// registered in the socket container under its IPv4 host.
inline std::shared_ptr<UdpHDLidarClient>
makeClient(const std::string& host, const std::string& name, const std::string& target = "",
           std::int64_t timeoutMs = 5000, std::uint32_t queueBound = 100000)
{
    IO_Sensor_Client_Params params;
    params.host = host;
    params.name = name;
    params.port = 2368;
    params.queueBound = queueBound;
    params.timeout = timeoutMs;
    auto client = std::make_shared<UdpHDLidarClient>(params);
    if (!target.empty()) {
        client->deviceInfoDriver()->setDeviceProperty("target", target);
    }
    auto& container = UdpClientContainer::instance();
    std::lock_guard<std::recursive_mutex> lock(container.mutex());
    container.registerClient(boost::asio::ip::make_address_v4(host).to_uint(), client);
    return client;
}

/// Runs a client's `run` on a thread of its own and keeps what it threw.
class Runner
{
public:
    explicit Runner(std::shared_ptr<UdpHDLidarClient> client) : client_(std::move(client))
    {
        done_ = std::async(std::launch::async, [this] {
            try {
                client_->run();
            } catch (const std::exception& error) {
                std::lock_guard<std::mutex> lock(mutex_);
                error_ = error.what();
                threw_ = true;
            }
        });
    }
    ~Runner()
    {
        client_->stop(true);
        done_.wait();
    }

    /// True when `run` returned within the time.
    bool waitDone(std::chrono::milliseconds limit = 10000ms)
    {
        return done_.wait_for(limit) == std::future_status::ready;
    }
    bool threw()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threw_;
    }
    std::string error()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    std::shared_ptr<UdpHDLidarClient> client_;
    std::future<void> done_;
    std::mutex mutex_;
    std::string error_;
    bool threw_ = false;
};

/// Polls until the condition holds or the limit passes: sockets and
/// sensors get a longer limit than the shared default.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 10000ms)
{
    return korvanta::test_support::waitUntil(condition, limit, 5ms);
}

inline SimulatedSensor::Options sensorAt(const std::string& address, std::int64_t packets = -1)
{
    SimulatedSensor::Options options;
    options.address = address;
    options.msopLimit = packets;
    options.mac[5] =
        static_cast<std::uint8_t>(boost::asio::ip::make_address_v4(address).to_bytes()[3]);
    options.keyOffsetNs = static_cast<std::int64_t>(options.mac[5]) * 3600LL * 1000000000;
    return options;
}

/// Time keys of the packets a client delivered, with the delivering threads.
struct Delivered
{
    std::mutex mutex;
    std::vector<std::int64_t> keys;
    std::vector<std::thread::id> threads;

    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return keys.size();
    }
};

} // namespace udphd_test

namespace udphd_test {

/// Starts the sensor with its device-info packets only, and its point-data
/// packets once the client accepted the device (earlier ones are dropped).
inline bool startAccepted(SimulatedSensor& sensor, UdpHDLidarClient& client)
{
    sensor.setSendingMsop(false);
    sensor.start();
    const bool accepted = eventually([&client] { return client.deviceAccepted(); });
    sensor.setSendingMsop(true);
    return accepted;
}

} // namespace udphd_test
