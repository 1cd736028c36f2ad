#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>

#include <core/Connection.h>
#include <core/Signal.h>
#include <logging_manager/LoggedComponent.h>
#include <tcp_server/Producer.h>

#include "sensor_client/DeviceInfo.h"
#include "sensor_client/IO_Sensor_Client_Params.h"
#include "sensor_client/SensorState.h"
#include "sensor_client/Statistics.h"

namespace korvanta {
namespace client {

class IO_Sensor_Client_Plugin;

using PacketPtr = std::shared_ptr<const std::vector<std::uint8_t>>;

/// One sensor's client, made by a plug-in. The host connects to its packets
/// (the producer), its state and its timeouts, then calls `run` on a thread
/// of its own; `stop` may come from any thread.
class IO_Client : public kcl::Producer<PacketPtr>, public LoggedComponent
{
public:
    using ConfigValue = std::variant<std::int64_t, std::string>;
    using Configuration = std::map<std::string, ConfigValue>;
    using ResultCallback = std::function<void(bool, const std::string&)>;

    explicit IO_Client(const IO_Sensor_Client_Params& params);
    ~IO_Client() override;

    /// Asks the sensor to change its settings; the callback reports the end.
    virtual bool setParameters(const Configuration& configuration, const ResultCallback& callback,
                               bool strict) = 0;
    virtual DeviceInfo::Properties& deviceProperties() = 0;
    virtual bool securable() const;
    virtual bool isReady() const = 0;
    virtual bool validateDeviceInfo() const;
    virtual std::shared_ptr<DeviceInfo> deviceInfo() = 0;
    virtual kcl::Connection connectToTimeout(const std::function<void()>& callback);
    virtual kcl::Connection
    connectToRawBytes(const std::function<void(const std::vector<std::uint8_t>&)>& callback);
    virtual kcl::Connection
    connectToSensorState(const std::function<void(const SensorState&)>& callback) = 0;
    /// Blocks until the client stops; failures leave as exceptions.
    virtual void run() = 0;
    /// Returns false when the client chose not to stop.
    virtual bool stop(bool active) = 0;
    virtual void setDeviceUser(const std::string& user) = 0;
    virtual void setDevicePwd(const std::string& password) = 0;
    /// Hands one packet to the host's queue.
    virtual void enqueuePacket(std::vector<std::uint8_t>&& packet) = 0;
    /// The packet counters since the last `run` began; from any thread.
    virtual Statistics packetStatistics() const = 0;

    const IO_Sensor_Client_Params& parameters() const { return params_; }

    /// The plug-in registered under the name, or null.
    static IO_Sensor_Client_Plugin* ioClientClassFactory(const std::string& name);

protected:
    IO_Sensor_Client_Params params_;
    boost::asio::io_context ioContext_;
    /// Guarded by the deriving client's packet-queue lock.
    Statistics statistics_;
    kcl::Signal<> timeoutSignal_;
};

} // namespace client
} // namespace korvanta
