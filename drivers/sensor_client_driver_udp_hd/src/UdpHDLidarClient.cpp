/*
 * Runs one lidar connection: run() opens the MSOP and DIFOP contexts, drives their I/O on the
 * calling thread and blocks until the client stops or fails. Packets enter through enqueuePacket()
 * and leave on a second thread, where consumerLoop() hands them to produce(). A client whose DIFOP
 * context is passive waits in passiveLoop() for packets handed over to it, instead of running the
 * I/O context. stop() may come from another thread, so it sets flags and wakes waiters, while
 * run() closes the sockets on its way out. queueMutex_ guards the queue, the statistics and the
 * consumer's error.
 */
#include "sensor_client_driver_udp_hd/UdpHDLidarClient.h"

#include <chrono>
#include <sstream>

#include <boost/asio/ip/address_v4.hpp>

#include <logging_manager/LoggingManager.h>

#include "sensor_client_driver_udp_hd/IO_Context_DIFOP.h"
#include "sensor_client_driver_udp_hd/IO_Context_MSOP.h"
#include "sensor_client_driver_udp_hd/SocketErrors.h"
#include "sensor_client_driver_udp_hd/UdpClientContainer.h"
#include "sensor_client_driver_udp_hd/UdpHdProtocol.h"

namespace korvanta {
namespace client {

namespace asio = boost::asio;

namespace {
// Shared by the clients of the process, so setTimingForTest() affects them all. A timer already
// armed keeps its old interval.
std::atomic<std::int64_t> silenceMs{UdpHDLidarClient::kSilenceMs};
std::atomic<std::int64_t> stallWaitMs{UdpHDLidarClient::kStallWaitMs};

// Gives the integer form used as a key in UdpClientContainer. Text that is not dotted IPv4 gives 0
// instead of an exception.
std::uint32_t ipv4(const std::string& text)
{
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    return error ? 0u : address.to_uint();
}
} // namespace

void UdpHDLidarClient::setTimingForTest(std::int64_t silence, std::int64_t stallWait)
{
    silenceMs = silence;
    stallWaitMs = stallWait;
}

UdpHDLidarClient::UdpHDLidarClient(const IO_Sensor_Client_Params& params)
    : IO_Client(params)
    , deviceInfo_(std::make_shared<DeviceInfoDriver>(params.host, LIDAR_PHYSICAL_HD))
    , deadline_(ioContext_)
    , silence_(ioContext_)
{
    setLogger(LoggingManager::getInstance().getLogger("UDP HD Lidar Driver"));
    deviceInfo_->setDeviceProperty("driver", "UDP_HD");
    deviceInfo_->addDeviceProperty("target", "");
    deviceInfo_->setDeviceProperty("model", "Morlin A");
}

UdpHDLidarClient::~UdpHDLidarClient()
{
    logger.debugStream() << "~UdpHDLidarClient()";
    stop(true);
    // No thread runs this client's I/O any more: close here, then let the
    // cancelled handlers go before the contexts they hold.
    shutDownSockets();
    // poll() does nothing on a stopped context, so it has to be restarted first.
    ioContext_.restart();
    ioContext_.poll();
    std::lock_guard<std::mutex> lock(contextsMutex_);
    msop_.reset();
    difop_.reset();
}

// The reference is to a copy owned by the calling thread. The next call on that thread overwrites
// it, even for another client, and changes made to it do not reach deviceInfo_.
DeviceInfo::Properties& UdpHDLidarClient::deviceProperties()
{
    thread_local DeviceInfo::Properties snapshot;
    snapshot = deviceInfo_->getDeviceInfo();
    return snapshot;
}

kcl::Connection
UdpHDLidarClient::connectToSensorState(const std::function<void(const SensorState&)>& callback)
{
    return stateSignal_.connect(callback);
}

void UdpHDLidarClient::setDeviceUser(const std::string&)
{
    logger.warnStream() << "setDeviceUser call not implemented!";
}

void UdpHDLidarClient::setDevicePwd(const std::string&)
{
    logger.warnStream() << "setDevicePwd call not implemented!";
}

// Returns an owning copy, so the context outlives a reset of the member while the caller still
// uses it.
std::shared_ptr<IO_Context_MSOP> UdpHDLidarClient::msopContext() const
{
    std::lock_guard<std::mutex> lock(contextsMutex_);
    return msop_;
}

std::shared_ptr<IO_Context_DIFOP> UdpHDLidarClient::difopContext() const
{
    std::lock_guard<std::mutex> lock(contextsMutex_);
    return difop_;
}

Statistics UdpHDLidarClient::packetStatistics() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return statistics_;
}

void UdpHDLidarClient::countSequenceDropped(std::uint64_t dropped, std::uint64_t otherClock)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    statistics_.sequenceDropped += dropped;
    statistics_.otherClockDropped += otherClock;
}

// An explicit target wins; the group address is used when none is set.
std::string UdpHDLidarClient::target() const
{
    std::string target = deviceInfo_->getDeviceProperty("target");
    if (target.empty()) {
        target = deviceInfo_->getDeviceProperty("group_ip");
    }
    return target;
}

// The first call creates the contexts, while a reopen after a stall reuses the same objects, so
// pointers held by ioLoop() stay valid. The container mutex is held throughout, so clients sharing
// a NIC or sensor cannot open at the same time. Lock order is container mutex first, then
// contextsMutex_.
void UdpHDLidarClient::openContexts(bool reopen)
{
    auto& container = UdpClientContainer::instance();
    std::lock_guard<std::recursive_mutex> lock(container.mutex());
    std::shared_ptr<IO_Context_MSOP> msop;
    std::shared_ptr<IO_Context_DIFOP> difop;
    if (reopen) {
        msop = msopContext();
        difop = difopContext();
    } else {
        difop = std::make_shared<IO_Context_DIFOP>(*this);
        // A subnet broadcast client has no MSOP context, which is why other methods test msop for
        // null.
        if (!params_.isSubnetBroadcast()) {
            msop = std::make_shared<IO_Context_MSOP>(*this);
        }
        std::lock_guard<std::mutex> contexts(contextsMutex_);
        msop_ = msop;
        difop_ = difop;
    }
    if (params_.isSubnetBroadcast()) {
        // Broadcast listens on the configured port; the other clients use the two fixed protocol
        // ports.
        difop->open(params_.host, static_cast<std::uint16_t>(params_.port), "",
                    params_.networkInterface);
        return;
    }
    const std::string tgt = target();
    if (reopen) {
        difop->open(params_.host, udphd::kDifopPort, tgt, params_.networkInterface);
        msop->open(params_.host, udphd::kMsopPort, tgt, params_.networkInterface);
    } else {
        msop->open(params_.host, udphd::kMsopPort, tgt, params_.networkInterface);
        difop->open(params_.host, udphd::kDifopPort, tgt, params_.networkInterface);
    }
}

// Blocks for the life of the connection. A failure on this thread or in the consumer is rethrown
// at the end, after the consumer is joined and the sockets are closed.
void UdpHDLidarClient::run()
{
    logger.debugStream() << "HD_Udp_Lidar::run() called. The network interface IP "
                         << (params_.networkInterface.empty() ? "is default"
                                                              : params_.networkInterface);
    stop_.store(false);
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        statistics_.reset();
        consumerError_ = nullptr;
    }
    // An earlier run leaves the I/O context stopped, and it would return at once without this.
    ioContext_.restart();
    std::exception_ptr failure;
    try {
        consumer_ = std::thread([this] { consumerLoop(); });
        // The deadline starts before the sockets open and covers the wait for the first packet;
        // enqueuePacket() cancels it.
        deadline_.expires_after(std::chrono::milliseconds(params_.timeout));
        deadline_.async_wait([this](const boost::system::error_code& e) { onDeadline(e); });
        openContexts(false);
        // The callback runs when the contexts are open but before reception starts. Discovery
        // sends its request here, and a false result ends the run with an exception.
        if (startCallback_ && !startCallback_(ioContext_)) {
            throw std::runtime_error("Cannot start UDP networking session");
        }
        const auto difop = difopContext();
        const auto msop = msopContext();
        difop->setProcessingEnabled(true);
        difop->startReceive();
        if (msop) {
            msop->setProcessingEnabled(true);
            msop->startReceive();
        }
        // Once stop_ is set, whichever loop is chosen below returns at once.
        if (params_.isSubnetBroadcast()) {
            while (!stop_.load() && !ioContext_.stopped()) {
                ioContext_.run();
            }
        }
        if (difop->isPassive()) {
            passiveLoop();
        } else {
            ioLoop();
        }
    } catch (const std::exception& error) {
        logger.errorStream() << error.what();
        failure = std::current_exception();
        stop(false);
    } catch (...) {
        logger.errorStream() << "Unknown exception";
        failure = std::current_exception();
        stop(false);
    }
    // Joining first means consumerError_ can no longer change when it is read below. A failure of
    // this thread takes precedence over the consumer's.
    if (consumer_.joinable()) {
        consumer_.join();
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
        if (!failure && consumerError_) {
            failure = consumerError_;
        }
    }
    // Sockets and timers belong to this thread: `stop` from another thread
    // only asked the I/O context to stop.
    shutDownSockets();
    // Cancelling and closing leave handlers queued with an abort error. They run here, without
    // blocking, while the objects they refer to still exist.
    ioContext_.restart();
    ioContext_.poll();
    logger.debugStream() << "HD_Udp_Lidar::run() exited";
    if (failure) {
        // Listeners are told of any failure, not just of a timeout.
        timeoutSignal_();
        std::rethrow_exception(failure);
    }
}

// Call this only when no other thread is running the I/O context, as at the end of run() and in
// the destructor.
void UdpHDLidarClient::shutDownSockets()
{
    deadline_.cancel();
    silence_.cancel();
    const auto difop = difopContext();
    const auto msop = msopContext();
    for (const std::shared_ptr<IO_Context>& context :
         {std::static_pointer_cast<IO_Context>(difop),
          std::static_pointer_cast<IO_Context>(msop)}) {
        if (context) {
            context->setProcessingEnabled(false);
            context->close();
        }
    }
}

// Runs I/O in slices of 500 ms so that stop_ is checked regularly. A slice in which no handler ran
// counts as a stall, and both sockets are then cancelled, closed and opened again. With a device
// info callback set, as in discovery, silence is normal and no recovery takes place.
void UdpHDLidarClient::ioLoop()
{
    while (!stop_.load()) {
        const std::size_t handled =
            ioContext_.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
        if (handled > 0 || deviceInfoCallback_ || stop_.load()) {
            // A context that runs out of work counts as stopped, and later slices would return at
            // once without handling anything.
            if (ioContext_.stopped() && !stop_.load()) {
                ioContext_.restart();
            }
            continue;
        }
        // exchange() limits the warning to one per stall. The flag also makes consumerLoop()
        // discard old packets until enqueuePacket() clears it.
        if (!stallWarned_.exchange(true)) {
            logger.warnStream() << "Recovering after async read unfinished";
        }
        const auto msop = msopContext();
        const auto difop = difopContext();
        if (msop) {
            msop->cancel();
        }
        difop->cancel();
        // Cancelled reads complete through their handlers, so up to two ready handlers are run
        // before the sockets close.
        ioContext_.poll_one();
        ioContext_.poll_one();
        if (msop) {
            msop->close();
        }
        difop->close();
        ioContext_.restart();
        {
            // Pauses before reopening. The predicate tests stop_ alone, so a notification meant
            // for a queued packet does not cut the pause short.
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueCondition_.wait_for(lock, std::chrono::milliseconds(stallWaitMs.load()),
                                     [this] { return stop_.load(); });
        }
        if (stop_.load()) {
            return;
        }
        openContexts(true);
        difop->startReceive();
        if (msop) {
            msop->startReceive();
        }
    }
}

// Replaces ioLoop() for a client that gets its packets from another one. The wait ends when either
// context has something handed over or when the client stops, and the packets are then processed
// on this thread.
void UdpHDLidarClient::passiveLoop()
{
    const auto difop = difopContext();
    const auto msop = msopContext();
    while (!stop_.load()) {
        {
            std::unique_lock<std::mutex> lock(passiveMutex_);
            passiveCondition_.wait(lock, [&] {
                return stop_.load() || difop->hasHandedOver() || (msop && msop->hasHandedOver());
            });
        }
        if (stop_.load()) {
            return;
        }
        for (const std::shared_ptr<IO_Context>& context :
             {std::static_pointer_cast<IO_Context>(difop),
              std::static_pointer_cast<IO_Context>(msop)}) {
            if (!context) {
                continue;
            }
            // A negative size means this context had nothing waiting; the wake-up may have been
            // for the other one.
            const long size = context->takeHandedOver();
            if (size >= 0 && !context->onPacket(static_cast<std::size_t>(size))) {
                return;
            }
        }
    }
}

// Stopping takes priority over queued packets: what is left is not produced, and run() clears it.
// An exception must not leave the thread, so it is stored for run() to rethrow.
void UdpHDLidarClient::consumerLoop()
{
    try {
        while (true) {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queueCondition_.wait(lock, [this] { return !queue_.empty() || stop_.load(); });
            if (stop_.load()) {
                return;
            }
            PacketPtr packet = std::move(queue_.front());
            queue_.pop_front();
            // The stall was flagged after the last packet arrived, so what is still queued is old
            // and is thrown away.
            if (stallWarned_.load()) {
                continue;
            }
            // Released before produce() so that slow processing does not hold up enqueuePacket().
            lock.unlock();
            produce(packet);
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            consumerError_ = std::current_exception();
        }
        stop(false);
    }
}

// Takes ownership of the packet's bytes. The first packet of a run swaps the connection deadline
// for the silence check. When the queue exceeds its bound, the oldest packets go and the newest
// stays.
void UdpHDLidarClient::enqueuePacket(std::vector<std::uint8_t>&& packet)
{
    bool first;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        first = statistics_.received == 0;
    }
    if (first) {
        deadline_.cancel();
        armSilence();
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(packet)));
        // Measured before trimming, so it can exceed the bound by one. With queueBound 3 and three
        // packets waiting, a fourth records 4, then the oldest is removed and counted as dropped.
        statistics_.largestQueue = std::max<std::uint64_t>(statistics_.largestQueue, queue_.size());
        stallWarned_.store(false);
        ++statistics_.received;
        ++packetsSinceCheck_;
        while (queue_.size() > params_.queueBound) {
            queue_.pop_front();
            ++statistics_.dropped;
        }
    }
    queueCondition_.notify_one();
}

// onSilence() calls this with queueMutex_ held, so it must not lock that mutex. Setting a new
// expiry cancels a wait still pending, whose handler then returns on its error.
void UdpHDLidarClient::armSilence()
{
    silence_.expires_after(std::chrono::milliseconds(silenceMs.load()));
    silence_.async_wait([this](const boost::system::error_code& e) { onSilence(e); });
}

void UdpHDLidarClient::onDeadline(const boost::system::error_code& error)
{
    // An error here means the timer was cancelled, by the first packet or by shutdown.
    if (error) {
        return;
    }
    const std::string tgt = target();
    std::ostringstream text;
    // The timeout is in milliseconds, so 1500 is printed as 1.5 seconds.
    text << "Connection (" << params_.name << ":" << (tgt.empty() ? params_.host : "target:" + tgt)
         << ") timed out after receiving no data for "
         << static_cast<double>(params_.timeout) / 1000.0 << " seconds";
    timeoutSignal_();
    // Thrown out of a handler, this passes through the I/O context into run(), which shuts the
    // client down.
    throw SocketConnectError(text.str());
}

// Compares whole intervals, not the time since the last packet. With checks at 1000 and 2000 ms
// and a last packet at 100 ms, the first check sees a count and resets it, and the second reports
// silence after 1900 ms. The timer is not armed again after that report.
void UdpHDLidarClient::onSilence(const boost::system::error_code& error)
{
    if (error) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (packetsSinceCheck_ != 0) {
            packetsSinceCheck_ = 0;
            armSilence();
            return;
        }
    }
    logger.warnStream() << "Connection (" << params_.name << ":" << params_.host
                        << ") timed out. No data received for more than " << silenceMs.load()
                        << " milliseconds.";
    timeoutSignal_();
}

// stop_ must be set before this call. Taking and releasing each mutex ensures that a waiter which
// tested stop_ just before it changed is really waiting when the notification comes.
void UdpHDLidarClient::wakeAll()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
    }
    queueCondition_.notify_one();
    {
        std::lock_guard<std::mutex> lock(passiveMutex_);
    }
    passiveCondition_.notify_one();
}

// With active false, the client first considers others that share its sockets; true skips this and
// stops it outright. A false result means it keeps receiving for the others and has only turned
// off its own processing.
bool UdpHDLidarClient::stop(bool active)
{
    auto& container = UdpClientContainer::instance();
    const auto difop = difopContext();
    const auto msop = msopContext();
    if (!active && difop) {
        if (difop->isActive()) {
            std::lock_guard<std::recursive_mutex> lock(container.mutex());
            const auto entry = container.findClient(ipv4(params_.host));
            const long useCount = entry.use_count();
            logger.debugStream() << params_.host
                                 << " Active stop: active use count == " << (useCount - 1);
            if (useCount > 1) {
                difop->setProcessingEnabled(false);
                if (msop) {
                    msop->setProcessingEnabled(false);
                }
                logger.debugStream() << params_.host << " Disabled own packet processing ";
                return false;
            }
        } else if (difop->isPassive()) {
            // Holding a shared_ptr keeps the active client alive for the stop below, after the
            // container lock is released.
            std::shared_ptr<UdpHDLidarClient> owner;
            {
                std::lock_guard<std::recursive_mutex> lock(container.mutex());
                owner = container.findActive(ipv4(params_.host));
            }
            // Counted without the reference taken here.
            const long useCount = owner ? owner.use_count() - 1 : 0;
            if (useCount != 0) {
                logger.debugStream()
                    << params_.host << " Passive stop: active use count == " << (useCount - 1);
                if (useCount - 1 <= 2) {
                    owner->stop(true);
                }
            }
        }
    }
    // Teardown runs once; later or concurrent callers find the flag set and return.
    if (stop_.exchange(true)) {
        return true;
    }
    if (difop) {
        difop->setProcessingEnabled(false);
    }
    if (msop) {
        msop->setProcessingEnabled(false);
    }
    // Makes a blocked run_until() return. Closing the sockets is left to the thread that ran them.
    ioContext_.stop();
    wakeAll();
    cleanUp();
    return true;
}

// Removes this client's entries from the container. It is also reached from the destructor through
// stop(), where an escaping exception would end the process, so everything is caught and logged.
void UdpHDLidarClient::cleanUp()
{
    try {
        const auto difop = difopContext();
        if (!difop || difop->remoteAddress().is_unspecified()) {
            return;
        }
        auto& container = UdpClientContainer::instance();
        std::lock_guard<std::recursive_mutex> lock(container.mutex());
        const auto sensor = difop->remoteAddress();
        logger.debugStream() << "UdpHDLidarClient::cleanUp() " << sensor.to_string();
        // Stays empty when the DIFOP context has no local address, and the container then leaves
        // its NIC map alone.
        std::optional<std::uint32_t> local;
        const std::string localAddress = difop->localAddress();
        if (!localAddress.empty()) {
            local = ipv4(localAddress);
        }
        container.clean_up(sensor.is_v4() ? sensor.to_v4().to_uint() : 0u, local);
    } catch (const std::exception& error) {
        LoggingManager::getInstance()
                .getLogger("IO_Context_DIFOP::~IO_Context_DIFOP()")
                .errorStream()
            << "Exception caught " << error.what();
    } catch (...) {
        LoggingManager::getInstance()
                .getLogger("IO_Context_DIFOP::~IO_Context_DIFOP()")
                .errorStream()
            << "Exception caught ...";
    }
}

// Stores one configuration to be applied later, with the callback that reports on it. The callback
// may be called here with configMutex_ held, so it must not call setParameters() itself.
bool UdpHDLidarClient::setParameters(const Configuration& configuration,
                                     const ResultCallback& callback, bool strict)
{
    const std::int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count() /
                           100;
    std::lock_guard<std::mutex> lock(configMutex_);
    // Time is in units of 100 ns, so the limit of 10,000,000 is one second. With a callback
    // pending, a call 0.4 s later (4,000,000) is refused, while one after 1.2 s replaces the
    // pending configuration.
    if (pendingCallback_ && t - lastScheduled_ < 1000 * 10000) {
        callback(false, "Async usage prevented due to previous configuration scheduled");
        return false;
    }
    lastScheduled_ = t;
    configurationScheduled_ = true;
    if (!strict) {
        pendingConfiguration_ = configuration;
        pendingCallback_ = callback;
        return true;
    }
    Configuration kept;
    for (const auto& [key, value] : configuration) {
        // Strict mode expects text values: another type makes std::get throw, and a motorSpeed
        // that does not start with a number makes std::stoll throw.
        const std::string& text = std::get<std::string>(value);
        if (key == "motorSpeed") {
            kept[key] = static_cast<std::int64_t>(std::stoll(text));
        } else if (key == "new_host" || key == "target" || key == "mask" || key == "gateway") {
            kept[key] = text;
        }
    }
    // Unknown keys were not copied, so a smaller map reveals them and the whole configuration is
    // refused. With motorSpeed and one unknown key, 1 is less than 2.
    if (kept.size() < configuration.size()) {
        callback(false, "Cannot process parameters");
        return false;
    }
    pendingConfiguration_ = std::move(kept);
    pendingCallback_ = callback;
    return true;
}

} // namespace client
} // namespace korvanta
