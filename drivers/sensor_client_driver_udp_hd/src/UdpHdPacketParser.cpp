/*
 * Puts a thin parser front on a shared UdpHdParserCore, which holds the decoding state and its
 * lock. Construction settles the device info, names the logger, builds the core and then offers a
 * converter on the message board under the sensor name. A host calls that converter directly,
 * while the packet methods here forward to the same core, so both routes add to one set of
 * collected points.
 */
#include "sensor_client_driver_udp_hd/UdpHdPacketParser.h"

#include <logging_manager/LoggingManager.h>
#include <message_board/MessageBoard.h>

#include "UdpHdParserCore.h"

namespace korvanta {
namespace client {

namespace {

std::shared_ptr<DeviceInfoDriver> orOwn(std::shared_ptr<DeviceInfoDriver> deviceInfo)
{
    if (!deviceInfo) {
        deviceInfo = std::make_shared<DeviceInfoDriver>("", LIDAR_PHYSICAL_HD);
    }
    return deviceInfo;
}

std::string loggerName(const IO_Sensor_Client_Params& params, bool ownDeviceInfo,
                       const DeviceInfoDriver& deviceInfo)
{
    std::string name = "UDP HD Parser MSOP [" + params.host + "]";
    if (ownDeviceInfo) {
        return name;
    }
    // The target property wins; group_ip is read only when target is empty, and with neither the
    // name ends at the host.
    std::string target = deviceInfo.getDeviceProperty("target");
    if (target.empty()) {
        target = deviceInfo.getDeviceProperty("group_ip");
    }
    if (!target.empty()) {
        name += " tgt [" + target + "]";
    }
    return name;
}

} // namespace

UdpHdPacketParser::UdpHdPacketParser(const IO_Sensor_Client_Params& params,
                                     std::shared_ptr<DeviceInfoDriver> deviceInfo)
    : Parser(params, orOwn(deviceInfo))
{
    // orOwn worked on a copy, so a null deviceInfo is still null here and shows that the parser
    // made its own. Properties are read from deviceInfo_, which is set in both cases.
    logger = LoggingManager::getInstance().getLogger(loggerName(params, !deviceInfo, *deviceInfo_));
    core_ = std::make_shared<UdpHdParserCore>(deviceInfo_, params.name, logger);
    publish();
}

UdpHdPacketParser::~UdpHdPacketParser() = default;

void UdpHdPacketParser::setLogger(const Logger& newLogger)
{
    Parser::setLogger(newLogger);
    core_->setLogger(newLogger);
}

void UdpHdPacketParser::parsePacket(const std::vector<std::uint8_t>& packet)
{
    core_->parsePacket(packet.data(), packet.size());
}

bool UdpHdPacketParser::selectModel(const std::vector<std::uint8_t>& packet)
{
    return core_->selectModel(packet.data(), packet.size());
}

bool UdpHdPacketParser::selectModel(const std::uint8_t* data, std::size_t size)
{
    return core_->selectModel(data, size);
}

void UdpHdPacketParser::appendPoints(int first, int last) { core_->appendPoints(first, last); }

UdpHdCloudPtr UdpHdPacketParser::makeCloud(std::int64_t t) { return core_->makeCloud(t); }

UdpHdCloudPtr
UdpHdPacketParser::convert(const std::shared_ptr<const std::vector<std::uint8_t>>& packet)
{
    return core_->convert(packet);
}

UdpHdConverter UdpHdPacketParser::converter() const
{
    // Captures the core and not this, so a converter kept by a host still works after the parser
    // is destroyed.
    std::shared_ptr<UdpHdParserCore> core = core_;
    return [core](const std::shared_ptr<const std::vector<std::uint8_t>>& packet) {
        return core->convert(packet);
    };
}

void UdpHdPacketParser::publish()
{
    // False means a selected model was just reset; the converter published earlier shares this
    // core, so none is published again.
    if (core_->prepareForPublication()) {
        messaging::MessageBoard::instance().publish<UdpHdConverter>(
            "PointcloudConverter", core_->sensorName(), converter());
    }
}

int UdpHdPacketParser::modelIndex() const { return core_->modelIndex(); }

bool UdpHdPacketParser::modelSelected() const { return core_->modelSelected(); }

std::uint64_t UdpHdPacketParser::sequence() const { return core_->sequence(); }

std::size_t UdpHdPacketParser::collectedPoints() const { return core_->collectedPoints(); }

} // namespace client
} // namespace korvanta
