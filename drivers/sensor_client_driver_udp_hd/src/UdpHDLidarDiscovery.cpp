/*
 * Finds lidars by broadcasting a request from local IPv4 interfaces and collecting the answers by
 * MAC address. discover() chooses the interfaces and starts a thread for each, in which runOne()
 * creates a client through the UDP_HD plugin and blocks in its run(). That client calls back into
 * sendDiscovery() once its sockets are open and into record() when device information arrives.
 * Each pass gathers its own results, which are merged under mutex_; the same mutex guards the
 * client and socket lists.
 */
#include "sensor_client_driver_udp_hd/UdpHDLidarDiscovery.h"

#include <sstream>
#include <thread>

#include <boost/asio/ip/address_v4.hpp>

#include <logging_manager/LoggingManager.h>
#include <sensor_client/NetworkInterfaceDiscovery.h>

#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace udphd;

namespace {

bool dottedIpv4(const std::string& text)
{
    boost::system::error_code error;
    asio::ip::make_address_v4(text, error);
    return !error;
}

} // namespace

// Prepares the request once for all interfaces: zeros, the header at the front and two closing
// bytes at offsets 1204 and 1205, so kDifopSize must be at least 1206.
UdpHDLidarDiscovery::UdpHDLidarDiscovery(std::uint64_t durationMs, Options options)
    : Discovery(durationMs, std::move(options))
    , LoggedComponent("UDP HD Discovery")
    , message_(kDifopSize, 0)
{
    std::copy(std::begin(kDiscoveryHeader), std::end(kDiscoveryHeader), message_.begin());
    message_[1204] = 0x0F;
    message_[1205] = 0xF0;
}

UdpHDLidarDiscovery::~UdpHDLidarDiscovery()
{
    // Comes before the lock because stopClients() takes mutex_ itself, and the mutex is not
    // recursive.
    stopClients();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : sockets_) {
        boost::system::error_code ignored;
        entry.second->close(ignored);
    }
    sockets_.clear();
}

void UdpHDLidarDiscovery::setLogger(const Logger& newLogger)
{
    LoggedComponent::setLogger(newLogger);
}

const Logger& UdpHDLidarDiscovery::getLogger() const { return LoggedComponent::getLogger(); }

std::vector<std::shared_ptr<IO_Client>> UdpHDLidarDiscovery::clients() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return clients_;
}

// Keeps the text up to the last dot and puts 255 after it, so a.b.c.d becomes a.b.c.255. This
// treats the last octet as the host part, whatever the real netmask is.
std::string UdpHDLidarDiscovery::broadcastHost(const std::string& networkInterface)
{
    std::string host;
    std::size_t start = 0;
    for (std::size_t dot = networkInterface.find('.'); dot != std::string::npos;
         dot = networkInterface.find('.', start)) {
        host += networkInterface.substr(start, dot - start) + ".";
        start = dot + 1;
    }
    return host + "255";
}

// An "eth" option with a comma-separated list replaces the search for local interfaces. No value
// is returned when the plugin is unavailable, which differs from an empty result, where nothing
// answered. results_ is not cleared, so repeated calls on one object add to it.
std::optional<Discovery::Results> UdpHDLidarDiscovery::discover()
{
    std::vector<std::string> interfaces;
    const auto eth = options_.find("eth");
    if (eth != options_.end()) {
        std::istringstream list(eth->second);
        for (std::string item; std::getline(list, item, ',');) {
            interfaces.push_back(item);
        }
    } else {
        interfaces = NetworkInterfaceDiscovery(false).addresses();
    }
    // The broadcast host is built from the four dotted parts.
    std::vector<std::string> usable;
    for (const std::string& item : interfaces) {
        if (dottedIpv4(item)) {
            usable.push_back(item);
        } else {
            logger.warnStream() << "Skipping network interface [" << item
                                << "]: not a dotted IPv4 address";
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interfaces_ = usable;
    }

    IO_Sensor_Client_Plugin* plugin = IO_Client::ioClientClassFactory("UDP_HD");
    if (plugin == nullptr) {
        logger.warnStream() << "Unable to access plugin for UDP_HD";
        return std::nullopt;
    }
    if (usable.empty()) {
        logger.warnStream()
            << "Network Discovery was not able to resole any NIC hosts using default";
        // The fallback pass runs on the calling thread and returns its own results without adding
        // them to results_.
        return runOne("255.255.255.255", *plugin);
    }
    std::vector<std::thread> passes;
    for (const std::string& item : usable) {
        passes.emplace_back([this, item, plugin] {
            auto found = runOne(item, *plugin);
            if (found) {
                std::lock_guard<std::mutex> lock(mutex_);
                // A MAC already present keeps its earlier properties.
                results_.insert(found->begin(), found->end());
            }
        });
    }
    // The threads use this object and the plugin pointer, so all of them must end before the
    // results are returned.
    for (auto& pass : passes) {
        pass.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

// Makes one discovery pass on one interface and blocks until its client's run() ends. Clients
// remain in clients_ afterwards, until stopClients() removes them.
std::optional<Discovery::Results> UdpHDLidarDiscovery::runOne(const std::string& networkInterface,
                                                              IO_Sensor_Client_Plugin& plugin)
{
    // Shared with the device info callback, because the client that holds the callback outlives
    // this call.
    auto pass = std::make_shared<Results>();
    std::shared_ptr<IO_Client> client;
    {
        // Held during setup only. run() leads to sendDiscovery(), which locks mutex_ again and
        // would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(mutex_);
        IO_Sensor_Client_Params params;
        params.host = broadcastHost(networkInterface);
        params.networkInterface = networkInterface;
        params.name = "DISCOVERY" + params.host;
        params.port = kDiscoveryPort;
        params.queueBound = 3;
        params.timeout = static_cast<std::int64_t>(durationMs_);
        client = plugin.createSensorClient(params);
        // The start and device info callbacks are set through the concrete type. The cast also
        // gives null when the plugin returned no client, so one test covers both cases.
        auto lidar = std::dynamic_pointer_cast<UdpHDLidarClient>(client);
        if (!lidar) {
            logger.warnStream() << "Unable to create client for UDP_HD";
            return std::nullopt;
        }
        clients_.push_back(client);
        client->setLogger(logger.getSubLogger(params.name + " Client"));
        // Captured by value, so the timeout handler does not depend on this object.
        const Logger passLogger = logger;
        client->connectToTimeout([passLogger] {
            passLogger.warnStream() << "The broadcast sensor client connection was timed out";
        });
        lidar->deviceInfoDriver()->setDeviceProperty("allow_3rd_party", "true");
        lidar->setStartCallback([this, networkInterface](asio::io_context& io) {
            return sendDiscovery(networkInterface, io);
        });
        lidar->setDeviceInfoCallback(
            [this, pass](const DeviceInfo::Properties& properties) { record(*pass, properties); });
    }
    try {
        client->run();
    } catch (const std::exception& error) {
        // A pass that receives no data ends here, as the client's deadline is thrown out of run().
        // What was recorded before an exception is still returned.
        logger.warnStream() << "UdpHDLidarDiscovery::runOne exception: " << error.what();
    } catch (...) {
        logger.warnStream() << "UdpHDLidarDiscovery::runOne unspecified exception";
    }
    return *pass;
}

// Entries without a MAC cannot be keyed and are ignored. A MAC seen before keeps its first
// properties and is not logged again, but foundCallback_ is still called for each report.
void UdpHDLidarDiscovery::record(Results& pass, const Properties& properties)
{
    const auto mac = properties.find("mac");
    if (mac == properties.end()) {
        return;
    }
    if (pass.count(mac->second) == 0) {
        auto line = logger.debugStream();
        line << "mac: " << mac->second;
        for (const auto& [key, value] : properties) {
            if (key != "mac") {
                line << " " << key << ": " << value;
            }
        }
        pass.emplace(mac->second, properties);
    }
    if (foundCallback_) {
        foundCallback_(properties);
    }
}

// Runs as the client's start callback, so a false result makes run() fail.
bool UdpHDLidarDiscovery::sendDiscovery(const std::string& networkInterface, asio::io_context& io)
{
    logger.debugStream() << "sendCallBack: iface_ip == " << networkInterface;
    auto socket = std::make_unique<udp::socket>(io);
    // Moving the unique_ptr into sockets_ does not move the socket itself, so this reference stays
    // good. The list keeps the socket open after the function returns.
    udp::socket& sender = *socket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<IO_Client> owner;
        for (const auto& client : clients_) {
            if (client->parameters().networkInterface == networkInterface) {
                // No break, so the latest client wins if discovery ran more than once on this
                // interface.
                owner = client;
            }
        }
        sockets_.emplace_back(owner, std::move(socket));
    }
    boost::system::error_code error;
    sender.open(udp::v4(), error);
    // Address reuse has to be set before bind() to have an effect on it.
    sender.set_option(asio::socket_base::reuse_address(true), error);
    // Binding gives the request this interface's source address. In the fallback pass there is no
    // such address, and the system chooses one.
    if (!networkInterface.empty() && networkInterface != "255.255.255.255") {
        sender.bind(udp::endpoint(asio::ip::make_address_v4(networkInterface, error), kMsopPort),
                    error);
    }
    sender.set_option(asio::socket_base::broadcast(true), error);
    if (error) {
        logger.warnStream() << "Cannot set broadcast due to " << error.message();
    }
    sender.send_to(asio::buffer(message_),
                   udp::endpoint(asio::ip::address_v4::broadcast(), kMsopPort), 0, error);
    if (error) {
        logger.warnStream() << "Error sending discovery message: " << error.message();
        return false;
    }
    logger.debugStream() << "Discovery message to " << networkInterface << " sent Ok";
    return true;
}

// Takes the list out under the lock and stops the clients without it, so passes that need mutex_
// meanwhile are not blocked.
void UdpHDLidarDiscovery::stopClients()
{
    std::vector<std::shared_ptr<IO_Client>> clients;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clients.swap(clients_);
    }
    for (const auto& client : clients) {
        client->stop(true);
    }
}

} // namespace client
} // namespace korvanta
