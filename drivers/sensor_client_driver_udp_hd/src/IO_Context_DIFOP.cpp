/*
 * Handles the device-info datagrams of one lidar and writes configuration back to the sensor.
 * onPacket filters by source, size and signature, sends a waiting configuration, then stores the
 * packet and derives the device properties and the periodic sensor state from it. A configuration
 * write is a patched copy of the packet just received, which is why it waits for one; its
 * completion goes through onSent to the host's callback and then to an address refresh. The
 * pending configuration and callback are shared with host threads under the owner's configMutex_,
 * the processing flag under mutex_.
 */
#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <boost/asio/ip/multicast.hpp>

#include <logging_manager/LoggingManager.h>

#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace udphd;

namespace {

// 100-nanosecond ticks of the system clock.
std::int64_t ticksNow()
{
    // One second is 10,000,000 of these ticks, the divisor onPacket uses to get seconds.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() /
           100;
}

std::string dotted(const std::uint8_t* bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::uint16_t bigEndian16(const std::uint8_t* bytes)
{
    // The bytes 0x04 0xB0 give 4 * 256 + 176 = 1200.
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// A refusal of the writer: reported to the host's callback.
struct Refusal
{
    std::string message;
    bool logged;
};

// Throws std::bad_variant_access when the value holds another type; writeConfiguration catches
// that as a std::exception.
std::string textOf(const IO_Client::ConfigValue& value) { return std::get<std::string>(value); }

// Only dotted IPv4 text: an IPv6 text would be read as four garbage numbers.
asio::ip::address_v4 requireIpv4(const std::string& key, const std::string& value)
{
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v4(value, error);
    if (error) {
        throw Refusal{key + ": " + value + " is invalid but expected IP.v4 format", true};
    }
    return address;
}

void requireApplicable(const std::string& key, const std::string& value,
                       const asio::ip::address_v4& address)
{
    // Refuses 0.x.x.x, 127.x.x.x and everything from 240.x.x.x up. The multicast range 224 to 239
    // passes, so a target may be a multicast group.
    const auto first = address.to_bytes()[0];
    if (first == 0 || first == 127 || first > 239) {
        throw Refusal{key + ": " + value + " is unapplicable", true};
    }
}

void put(std::vector<std::uint8_t>& buffer, std::size_t offset, const asio::ip::address_v4& a)
{
    // to_bytes gives network order, which is the order dotted reads back from a packet.
    const auto bytes = a.to_bytes();
    std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
}

std::string valueOr(const IO_Client::Configuration& configuration, const std::string& key)
{
    // A missing key and a value that is not text both come back empty, which refreshAddress takes
    // as unchanged.
    const auto found = configuration.find(key);
    if (found == configuration.end()) {
        return "";
    }
    const auto* text = std::get_if<std::string>(&found->second);
    return text != nullptr ? *text : std::string();
}

} // namespace

IO_Context_DIFOP::IO_Context_DIFOP(UdpHDLidarClient& owner)
    : IO_Context(owner, kDifopSize), LoggedComponent("LS Lidar Driver DIFOP")
{
}

void IO_Context_DIFOP::open(const std::string& host, std::uint16_t port, const std::string& target,
                            const std::string& networkInterface)
{
    std::string name = "UDP HD Driver DIFOP [" + host + "]";
    if (!target.empty()) {
        name += " tgt [" + target + "]";
    }
    // Set before the base class opens the socket, because that already logs through this logger.
    setLogger(LoggingManager::getInstance().getLogger(name));
    IO_Context::open(host, port, target, networkInterface);
    // Starts the interval at opening, so the first state is published after a full interval and
    // not with the first packet.
    lastPublication_ = ticksNow();
}

bool IO_Context_DIFOP::isProcessingEnabled()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return processing_;
}

void IO_Context_DIFOP::setProcessingEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    processing_ = enabled;
}

bool IO_Context_DIFOP::onForeignDatagram()
{
    // With a subnet-broadcast host there is no single expected sender, so datagrams from any
    // address count as the client's own.
    if (owner_.parameters().isSubnetBroadcast()) {
        return false;
    }
    const std::int64_t before = foreignCount_++;
    if (before % 100 == 0 && multicast_) {
        logger().errorStream() << "Sensors MISCONFIGURED " << remote_.address().to_string()
                               << " and " << sender_.address().to_string()
                               << " act as same source!";
        return true;
    }
    return false;
}

std::shared_ptr<IO_Context> IO_Context_DIFOP::counterpart(UdpHDLidarClient& client)
{
    // Picks the other client's context of the same kind, so a device-info datagram never lands in
    // a point-data queue.
    return client.difopContext();
}

// Returns false for a wrong size, signature or maker code, which ends a discovery client in the
// receive handler. Foreign datagrams and disabled processing return true, as they are no fault of
// the packet.
bool IO_Context_DIFOP::onPacket(std::size_t size)
{
    if (foreignSource(size)) {
        return true;
    }
    if (size < kDifopSize) {
        if (wrongSize_.count()) {
            logger().errorStream() << "Wrong packet size, expected: " << kDifopSize
                                   << " got: " << size << " (" << wrongSize_.total() << " so far)";
        }
        return false;
    }
    if (std::memcmp(receiveBuffer_.data(), kDifopSignature, sizeof kDifopSignature) != 0) {
        if (wrongSignature_.count()) {
            logger().errorStream()
                << "Packet signature mismatch (" << wrongSignature_.total() << " so far)";
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!processing_) {
            return true;
        }
    }
    // Fixes the length at 1206 bytes, since this buffer is copied whole as the configuration
    // write.
    receiveBuffer_.resize(kDifopSize);
    {
        std::unique_lock<std::mutex> lock(owner_.configMutex_);
        if (owner_.pendingConfiguration_) {
            // Taken out and reset before the write, so one request is sent once and not again with
            // the next packet.
            IO_Client::Configuration configuration = std::move(*owner_.pendingConfiguration_);
            owner_.pendingConfiguration_.reset();
            writeConfiguration(std::move(configuration));
        }
    }

    // Until the sensor is accepted, and for as long as a device-info callback is set, packets pass
    // the maker check and refresh the properties. Later packets are merely stored for the state
    // publication.
    if (!owner_.deviceAccepted() || owner_.deviceInfoCallback_) {
        if (owner_.deviceInfo_->getDeviceProperty("allow_3rd_party") != "true" &&
            receiveBuffer_[kMakerCodeOffset] != kMakerCode) {
            if (wrongMaker_.count()) {
                logger().errorStream() << "Cannot process incorrect sensor packets ("
                                       << wrongMaker_.total() << " so far)";
            }
            return false;
        }
        // Stored first because processDeviceInfo reads lastPacket_, not the receive buffer. The
        // accepted flag is set last, so a thread that sees it finds the properties already filled.
        lastPacket_ = receiveBuffer_;
        processDeviceInfo();
        owner_.deviceAccepted_.store(true);
    } else {
        lastPacket_ = receiveBuffer_;
        // Zero means no count is running; a write that changes an address, gateway or mask starts
        // it at 1. For an accepted sensor the packet that triggered the write already raises it to
        // 2, so the eighth packet after it reaches 10, refreshes the properties and stops the
        // client.
        if (countdown_ != 0 && ++countdown_ == 10) {
            countdown_ = 0;
            processDeviceInfo();
            owner_.stop(false);
        }
    }

    const std::int64_t now = ticksNow();
    // Whole seconds are compared with a strict greater-than: with an interval of n seconds the
    // state goes out once n + 1 seconds have passed, on the next packet.
    if ((now - lastPublication_) / 10000000 > kStateIntervalSeconds) {
        publishState();
        lastPublication_ = now;
        updateFrameRate(true);
    }
    return true;
}

void IO_Context_DIFOP::processDeviceInfo()
{
    const std::uint8_t* p = lastPacket_.data();
    // Six pairs of hex digits and five colons take 17 characters, plus the null.
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", p[kMacOffset],
                  p[kMacOffset + 1], p[kMacOffset + 2], p[kMacOffset + 3], p[kMacOffset + 4],
                  p[kMacOffset + 5]);
    DeviceInfoDriver& info = *owner_.deviceInfo_;
    info.setDeviceProperty("mac", mac);
    info.setDeviceProperty("own_host_ip", dotted(p + kOwnAddressOffset));
    info.setDeviceProperty("target", dotted(p + kTargetOffset));
    info.setDeviceProperty("mask", dotted(p + kMaskOffset));
    info.setDeviceProperty("gateway", dotted(p + kGatewayOffset));
    // Runs before the callback, so the properties handed over already include the frame rate.
    updateFrameRate(false);
    if (owner_.deviceInfoCallback_) {
        owner_.deviceInfoCallback_(info.properties_to_publish());
        return;
    }
    logger().debugStream() << " MAC == " << mac << " Own host == " << dotted(p + kOwnAddressOffset)
                           << " Target host == " << dotted(p + kTargetOffset)
                           << " IP mask == " << dotted(p + kMaskOffset)
                           << " Gateway mask == " << dotted(p + kGatewayOffset)
                           << " Frame rate == " << info.getDeviceProperty("frame_rate");
}

void IO_Context_DIFOP::updateFrameRate(bool log)
{
    // The packet holds revolutions per minute: 600 / 60 = 10 frames a second. Without a full
    // packet the rate counts as 0.
    const double rate = lastPacket_.size() >= kDifopSize
                            ? bigEndian16(&lastPacket_[kMotorSpeedOffset]) / 60.0
                            : 0.0;
    const auto whole = static_cast<std::int32_t>(std::lround(rate));
    // Properties and log are touched on a change of the rounded rate alone; 595 and 600 rpm both
    // round to 10.
    if (whole == lastFrameRate_) {
        return;
    }
    lastFrameRate_ = whole;
    if (log) {
        logger().traceStream() << "Frame rate == " << whole;
    }
    owner_.deviceInfo_->setDeviceProperty("frame_rate", std::to_string(whole));
}

// Combines the bits 8 for a rate below nominal, 16 for a temperature outside -20 to 85 degrees and
// 64 for a fault. The nominal rate is the nearest of 5, 10 and 20; on a tie the lower one stays,
// so 7.5 is measured against 5. A rate of 9.8 is nearest to 10 and below 9.9, which sets bit 8.
std::uint32_t IO_Context_DIFOP::statusBits(double frameRate, double temperature, bool fault)
{
    std::uint32_t status = 0;
    double nominal = 5.0;
    for (const double candidate : {10.0, 20.0}) {
        if (std::fabs(frameRate - candidate) < std::fabs(frameRate - nominal)) {
            nominal = candidate;
        }
    }
    if (frameRate < nominal - 0.1) {
        status |= 8;
    }
    if (temperature > 85.0 || temperature < -20.0) {
        status |= 16;
    }
    if (fault) {
        status |= 64;
    }
    return status;
}

void IO_Context_DIFOP::publishState()
{
    const auto& params = owner_.parameters();
    SensorState state;
    state.set_sensor_name(params.name);
    state.set_sensor_ip(params.host);
    state.set_sensor_host(params.host);
    const std::string mac = owner_.deviceInfo_->getDeviceProperty("mac");
    state.set_sensor_mac(mac.empty() ? "UNKNOWN" : mac);
    state.set_model(owner_.isReady() ? owner_.deviceInfo_->getDeviceProperty("model") : "UNKNOWN");
    state.notAccepted = owner_.deviceAccepted() ? 0 : 1;
    bool fault = false;
    if (lastPacket_.size() >= kDifopSize) {
        // A raw value of 1229 gives 1229 * 0.061035 - 50, about 25 degrees.
        state.temperature = bigEndian16(&lastPacket_[kTemperatureOffset]) * 0.061035 - 50.0;
        // Kept unrounded, unlike the frame_rate property: 590 rpm is 9.83 here and sets the
        // low-rate bit, while the property reads 10.
        state.frameRate = bigEndian16(&lastPacket_[kMotorSpeedOffset]) / 60.0;
        fault = lastPacket_[kFaultOffset] != 0;
    }
    state.status = statusBits(state.frameRate, state.temperature, fault);
    owner_.stateSignal_(state);
}

// The caller must hold the owner's configMutex_, as the pending callback is used here without
// locking. All keys are checked before the send, so one refused value means that nothing is sent.
void IO_Context_DIFOP::writeConfiguration(IO_Client::Configuration configuration)
{
    countdown_ = 0;
    try {
        // Starting from the sensor's own packet keeps every setting that the configuration does
        // not name at its current value. The write header then replaces the first eight bytes,
        // ending just before the motor speed.
        sendBuffer_ = receiveBuffer_;
        std::memcpy(sendBuffer_.data(), kConfigWriteHeader, sizeof kConfigWriteHeader);
        const auto found = [&configuration](const char* key) { return configuration.find(key); };
        if (auto it = found("motorSpeed"); it != configuration.end()) {
            // The host gives frames per second, the sensor takes revolutions per minute: 10
            // becomes 600, stored as 0x02 0x58.
            const std::int64_t value = std::get<std::int64_t>(it->second);
            std::uint16_t rpm = 0;
            if (value == 5) {
                rpm = 300;
            } else if (value == 10) {
                rpm = 600;
            } else if (value == 20) {
                rpm = 1200;
            } else {
                throw Refusal{"motorSpeed: incorrect input", true};
            }
            sendBuffer_[kMotorSpeedOffset] = static_cast<std::uint8_t>(rpm >> 8);
            sendBuffer_[kMotorSpeedOffset + 1] = static_cast<std::uint8_t>(rpm & 0xFF);
            logger().debugStream() << "setting motorSpeed == " << value;
        }
        if (auto it = found("new_host"); it != configuration.end()) {
            const std::string value = textOf(it->second);
            const auto address = requireIpv4("new_host", value);
            requireApplicable("new_host", value, address);
            put(sendBuffer_, kOwnAddressOffset, address);
            logger().debugStream() << "setting new_host == " << value;
            countdown_ = 1;
        }
        if (auto it = found("target"); it != configuration.end()) {
            const std::string value = textOf(it->second);
            const auto address = requireIpv4("target", value);
            // Compared as text with the configured host; this refusal reaches the callback without
            // an error line.
            if (value == owner_.parameters().host) {
                throw Refusal{"target: " + value + " equals own IP " + value, false};
            }
            requireApplicable("target", value, address);
            put(sendBuffer_, kTargetOffset, address);
            logger().debugStream() << "setting target == " << value;
            countdown_ = 1;
        }
        if (auto it = found("gateway"); it != configuration.end()) {
            const std::string value = textOf(it->second);
            // Needs to be IPv4 text and nothing more; the first-octet check is not applied to the
            // gateway or the mask.
            put(sendBuffer_, kGatewayOffset, requireIpv4("gateway", value));
            logger().debugStream() << "setting gateway == " << value;
            countdown_ = 1;
        }
        if (auto it = found("mask"); it != configuration.end()) {
            const std::string value = textOf(it->second);
            const auto address = requireIpv4("mask", value);
            // A run of ones from the top, then only zeros: the inverse is 2^k - 1.
            const std::uint32_t inverse = ~address.to_uint();
            if ((inverse & (inverse + 1)) != 0) {
                throw Refusal{"mask: " + value + " is unapplicable", true};
            }
            put(sendBuffer_, kMaskOffset, address);
            logger().debugStream() << "setting mask == " << value;
            countdown_ = 1;
        }
    } catch (const Refusal& refusal) {
        if (refusal.logged) {
            logger().errorStream() << "Cannot write configuration due to Incorrect input";
        }
        // An earlier key may have started the count before a later one was refused.
        countdown_ = 0;
        IO_Client::ResultCallback callback = std::move(owner_.pendingCallback_);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly;
        // reportResult relies on the empty test.
        owner_.pendingCallback_ = nullptr;
        if (callback) {
            callback(false, refusal.message);
        }
        return;
    } catch (const std::exception& error) {
        logger().errorStream() << "Cannot write configuration due to " << error.what();
        owner_.pendingCallback_ = nullptr;
        return;
    } catch (...) {
        logger().errorStream() << "Cannot write configuration due to unknown exception";
        owner_.pendingCallback_ = nullptr;
        return;
    }
    auto self = std::static_pointer_cast<IO_Context_DIFOP>(shared_from_this());
    // onSent needs the address keys after this call has returned, so the configuration moves into
    // storage shared with the handler. The send buffer is a member for the same reason, kept alive
    // by self.
    auto sent = std::make_shared<IO_Client::Configuration>(std::move(configuration));
    socket_.async_send_to(asio::buffer(sendBuffer_), sender_,
                          [self, sent](const boost::system::error_code& error, std::size_t) {
                              self->onSent(error, *sent);
                          });
}

void IO_Context_DIFOP::onSent(const boost::system::error_code& error,
                              const IO_Client::Configuration& configuration)
{
    if (error == asio::error::operation_aborted || owner_.isStopped()) {
        return;
    }
    if (error) {
        logger().errorStream() << "Error writing to socket: " << error.message();
        reportResult(false, "Unable to write to socket");
        return;
    }
    // The result is reported ahead of the refresh, whose bind and send failures are logged and do
    // not alter it.
    reportResult(true, "Write success");
    refreshAddress(configuration);
}

void IO_Context_DIFOP::reportResult(bool success, const std::string& message)
{
    // Taken here because the send completes in a later handler, after onPacket has released the
    // lock.
    std::lock_guard<std::mutex> lock(owner_.configMutex_);
    if (!owner_.pendingCallback_) {
        // The callback is cleared on use, so one request is answered at most once.
        return;
    }
    IO_Client::ResultCallback callback = std::move(owner_.pendingCallback_);
    owner_.pendingCallback_ = nullptr;
    callback(success, message);
    if (success) {
        processDeviceInfo();
    }
}

// Sends a single byte to the sensor's address, which makes the system resolve that address anew by
// ARP. A change of motor speed alone skips this. When just the gateway or mask changed, the byte
// goes to the current host.
void IO_Context_DIFOP::refreshAddress(const IO_Client::Configuration& configuration)
{
    std::string newHost = valueOr(configuration, "new_host");
    const std::string target = valueOr(configuration, "target");
    if (newHost.empty()) {
        if (target.empty() && valueOr(configuration, "gateway").empty() &&
            valueOr(configuration, "mask").empty()) {
            logger().debugStream()
                << "No sensor socket data was changed so no ARP request will be issued";
            return;
        }
        newHost = owner_.parameters().host;
    }
    const std::string local = target.empty() ? owner_.target() : target;
    const auto newAddress = asio::ip::make_address_v4(newHost);
    const auto localAddress = asio::ip::make_address_v4(local);

    udp::socket socket(owner_.ioContext_);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    // The point-data socket may already hold port 2368 on this computer, so the temporary socket
    // has to share it.
    socket.set_option(asio::socket_base::reuse_address(true), error);
    if (localAddress.is_multicast()) {
        boost::system::error_code ignored;
        const auto nic = asio::ip::make_address_v4(owner_.parameters().networkInterface, ignored);
        socket.set_option(asio::ip::multicast::join_group(localAddress, nic), ignored);
    }
    // Binding to the target selects the local address the byte leaves from. It fails if this
    // computer does not own that address, and the refresh is then given up with a warning.
    socket.bind(udp::endpoint(localAddress, kMsopPort), error);
    if (error) {
        logger().warnStream() << "Socket bind: " << error.message();
        return;
    }
    const std::uint8_t zero = 0;
    socket.send_to(asio::buffer(&zero, 1), udp::endpoint(newAddress, kMsopPort), 0, error);
    if (error) {
        logger().warnStream() << "Error sending ARP refresh message: " << error.message();
    }
    socket.close(error);
}

} // namespace client
} // namespace korvanta
