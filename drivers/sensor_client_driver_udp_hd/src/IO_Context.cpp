/*
 * Owns one UDP socket of a lidar client and drives its receive loop. Opening it settles the
 * socket's role: multicast member, broadcast listener, active unicast owner of a local address, or
 * passive client without a bound port. Each received datagram goes to the derived context's
 * onPacket, and the next receive is armed after that returns. When several sensors send to one
 * local address, the active context sorts datagrams by sender and queues those of passive clients
 * in their contexts, where takeHandedOver picks them up. The hand-over queue sits behind mutex_,
 * the role decision behind the container's lock.
 */
#include "sensor_client_driver_udp_hd/IO_Context.h"

#include <atomic>

#include <boost/asio/ip/multicast.hpp>
#include <boost/system/system_error.hpp>

#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"
#include "sensor_client_driver_udp_hd/IO_Context_MSOP.h"
#include "sensor_client_driver_udp_hd/SocketErrors.h"
#include "sensor_client_driver_udp_hd/UdpClientContainer.h"
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"

namespace korvanta {
namespace client {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

void check(const boost::system::error_code& error, const char* operation)
{
    if (error) {
        throw boost::system::system_error(error, operation);
    }
}

bool multicastAddress(const asio::ip::address& address)
{
    return address.is_v4() ? address.to_v4().is_multicast() : address.to_v6().is_multicast();
}

// IPv6 text first, then IPv4.
asio::ip::address parseAddress(const std::string& text, boost::system::error_code& error)
{
    const auto v6 = asio::ip::make_address_v6(text, error);
    if (!error) {
        return v6;
    }
    return asio::ip::make_address_v4(text, error);
}

// Atomic so that it can be set while another thread opens a socket; a new value affects later
// opens, not sockets already open.
std::atomic<int> receiveBufferAsked{IO_Context::kSocketReceiveBuffer};

} // namespace

void IO_Context::setSocketReceiveBuffer(int bytes) { receiveBufferAsked = bytes; }

// The socket lives on the owner's I/O context, so its handlers run on the thread inside the
// client's run. The owner is held by reference and must outlive this object.
IO_Context::IO_Context(UdpHDLidarClient& owner, std::size_t datagramSize)
    : owner_(owner)
    , socket_(owner.ioContext_)
    , datagramSize_(datagramSize)
    , receiveBuffer_(datagramSize)
{
}

IO_Context::~IO_Context() = default;

void IO_Context::open(const std::string& host, std::uint16_t port, const std::string& target,
                      const std::string& networkInterface)
{
    boost::system::error_code error;
    // This first parse is lenient and merely warns, since an empty target is allowed; a non-empty
    // target that does not parse throws further down.
    auto targetAddress = parseAddress(target, error);
    if (error) {
        logger().warnStream() << error.message() << " due to [" << target
                              << "] not a valid address for the sensor endpoint, can be default";
    } else {
        multicast_ = multicastAddress(targetAddress);
    }

    port_ = port;
    // A reopen has to close first, because opening an already open socket throws.
    if (socket_.is_open()) {
        socket_.close(error);
    }
    passive_ = false;
    active_ = false;
    socket_.open(udp::v4());
    // The default buffer loses datagrams at a few thousand a second.
    socket_.set_option(asio::socket_base::receive_buffer_size(receiveBufferAsked.load()), error);
    // The system may grant a different size than asked, so the granted value is read back and
    // kept.
    asio::socket_base::receive_buffer_size granted;
    socket_.get_option(granted, error);
    granted_ = granted.value();
    logger().debugStream() << "Receive buffer of " << granted_ << " bytes granted, "
                           << receiveBufferAsked.load() << " asked";
    // Has to precede bind, or other sockets could not share the port.
    socket_.set_option(asio::socket_base::reuse_address(true));
    if (host == "255.255.255.255") {
        socket_.set_option(asio::socket_base::broadcast(true));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        remote_ = udp::endpoint(asio::ip::make_address(host, error), port);
    }

    if (!target.empty()) {
        targetAddress = parseAddress(target, error);
        check(error, "open");
        multicast_ = multicastAddress(targetAddress);
    }

    if (multicast_) {
        if (!networkInterface.empty()) {
            const auto nic = asio::ip::make_address_v4(networkInterface, error);
            check(error, "set_option");
            socket_.set_option(asio::ip::multicast::join_group(targetAddress.to_v4(), nic), error);
            check(error, "set_option");
            socket_.set_option(asio::ip::multicast::outbound_interface(nic), error);
            check(error, "set_option");
            logger().traceStream() << "Set Multicast via nic " << networkInterface;
        } else {
            socket_.set_option(asio::ip::multicast::join_group(targetAddress), error);
            check(error, "set_option");
            logger().traceStream() << "Set Multicast via default nic ";
        }
        socket_.bind(udp::endpoint(udp::v4(), port), error);
        check(error, "bind");
        return;
    }

    const bool subnetBroadcast = host.size() >= 4 && host.compare(host.size() - 4, 4, ".255") == 0;
    if (!target.empty() && !subnetBroadcast) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            localAddress_ = target;
        }
        auto& container = UdpClientContainer::instance();
        // Held until the role is settled, so that the lookup of the owner and the registration as
        // its passive client form one step.
        std::lock_guard<std::recursive_mutex> lock(container.mutex());
        const auto local = asio::ip::make_address_v4(target).to_uint();
        const auto sensor = asio::ip::make_address_v4(host).to_uint();
        const auto owner = container.unicast_nic_update(local, sensor);
        if (owner == sensor) {
            bindActive();
            return;
        }
        if (auto active = container.findClient(owner).lock()) {
            std::shared_ptr<UdpHDLidarClient> self;
            try {
                self = owner_.shared_from_this();
            } catch (const std::bad_weak_ptr&) {
            }
            if (!self) {
                logger().errorStream() << "Unable to reference the passive unicast UDP client";
                return;
            }
            // The socket stays open but unbound; startReceive returns at once for it, and
            // datagrams arrive through handOver.
            passive_ = true;
            container.registerPassive(sensor, active, self);
            logger().debugStream() << "Successfully referenced the active unicast UDP client "
                                   << active->parameters().host;
            logger().infoStream() << "Set Unicast as passive client";
            return;
        }
        logger().warnStream()
            << "Unable to reference the active unicast UDP client and this one becomes active for "
            << host;
        bindActive();
        return;
    }

    socket_.bind(udp::endpoint(udp::v4(), port), error);
    check(error, "bind");
    logger().infoStream() << "Set Broadcast " << target << " " << host;
}

std::string IO_Context::localAddress()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return localAddress_;
}

asio::ip::address IO_Context::remoteAddress()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return remote_.address();
}

void IO_Context::bindActive()
{
    active_ = true;
    boost::system::error_code error;
    socket_.bind(udp::endpoint(udp::v4(), port_), error);
    check(error, "bind");
    logger().infoStream() << "Set Unicast as active client";
}

void IO_Context::reportResult(bool, const std::string&) {}

void IO_Context::startReceive()
{
    if (passive_ || !socket_.is_open()) {
        return;
    }
    // The handler holds this reference, which keeps the context and its buffer alive until the
    // receive completes or is cancelled.
    auto self = shared_from_this();
    socket_.async_receive_from(
        asio::buffer(receiveBuffer_), sender_,
        [self](const boost::system::error_code& error, std::size_t size) {
            UdpHDLidarClient& owner = self->owner_;
            if (owner.stop_.load()) {
                return;
            }
            if (error == asio::error::operation_aborted) {
                self->logger().traceStream() << "Error reading socket: " << error.message();
                return;
            }
            if (error) {
                self->logger().errorStream() << "Error reading socket: " << error.message();
                // Thrown out of the handler, this leaves the I/O context's run on the client's
                // thread.
                throw SocketReadError(error.message());
            }
            // A rejected packet ends a client that has a device-info callback; otherwise it is at
            // most logged and reception goes on.
            if (size != 0 && !self->onPacket(size)) {
                if (owner.deviceInfoCallback_) {
                    owner.stop(false);
                    return;
                }
                if (self->readFaults_.count()) {
                    self->logger().warnStream() << "Recovering after the socket read fault ("
                                                << self->readFaults_.total() << " so far)";
                }
            }
            // Armed last because receiveBuffer_ and sender_ are reused: an earlier call could
            // overwrite the packet still being handled.
            self->startReceive();
        });
}

// Needs an open socket, since cancelling a closed one is an error and throws here. The pending
// receive then completes with operation_aborted.
void IO_Context::cancel()
{
    boost::system::error_code error;
    socket_.cancel(error);
    check(error, "cancel");
}

void IO_Context::close()
{
    boost::system::error_code error;
    socket_.close(error);
}

// True means the datagram is dealt with and the caller must not process it. A passive context
// returns false, as the active one has already sorted its datagrams by sender.
bool IO_Context::foreignSource(std::size_t size)
{
    if (passive_ || sender_.address() == remote_.address()) {
        return false;
    }
    if (active_) {
        auto& container = UdpClientContainer::instance();
        std::lock_guard<std::recursive_mutex> lock(container.mutex());
        const auto sender = sender_.address().is_v4() ? sender_.address().to_v4().to_uint() : 0u;
        const auto found = owner_.passiveTable().find(sender);
        if (found != owner_.passiveTable().end()) {
            if (auto other = counterpart(*found->second)) {
                // Trimming to the received size lets the vector itself carry the datagram's
                // length. The move leaves the buffer unusable, so a full-sized one is put back for
                // the next receive.
                receiveBuffer_.resize(size);
                other->handOver(std::move(receiveBuffer_));
                receiveBuffer_.assign(datagramSize_, 0);
            }
        }
        return true;
    }
    return onForeignDatagram();
}

// Runs on the passive client's context but is called by the active client's handler. Beyond
// kHandOverBound the oldest datagrams are dropped and counted.
void IO_Context::handOver(std::vector<std::uint8_t>&& datagram)
{
    if (!isProcessingEnabled()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handOver_.push_back(std::move(datagram));
        while (handOver_.size() > kHandOverBound) {
            handOver_.pop_front();
            ++handOverDropped_;
        }
    }
    // mutex_ is already released here, so the two locks never nest in this order and a waiter may
    // call hasHandedOver while holding passiveMutex_.
    std::lock_guard<std::mutex> lock(owner_.passiveMutex_);
    owner_.passiveCondition_.notify_one();
}

bool IO_Context::hasHandedOver()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !handOver_.empty();
}

// Returns the real datagram size, or -1 when nothing is queued. A 100-byte datagram still returns
// 100 although the buffer is padded to datagramSize_, so the size check in onPacket can reject it.
long IO_Context::takeHandedOver()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (handOver_.empty()) {
        return -1;
    }
    receiveBuffer_ = std::move(handOver_.front());
    handOver_.pop_front();
    const auto size = static_cast<long>(receiveBuffer_.size());
    if (receiveBuffer_.size() < datagramSize_) {
        receiveBuffer_.resize(datagramSize_);
    }
    return size;
}

} // namespace client
} // namespace korvanta
