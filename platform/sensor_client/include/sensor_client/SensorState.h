#pragma once

#include <cstdint>
#include <string>

namespace korvanta {
namespace client {

/// One report of a sensor's health, published by its client.
class SensorState
{
public:
    void set_sensor_name(const std::string& value) { sensorName_ = value; }
    void set_sensor_host(const std::string& value) { sensorHost_ = value; }
    void set_sensor_ip(const std::string& value) { sensorIp_ = value; }
    void set_sensor_mac(const std::string& value) { sensorMac_ = value; }
    void set_model(const std::string& value) { model_ = value; }

    const std::string& sensor_name() const { return sensorName_; }
    const std::string& sensor_host() const { return sensorHost_; }
    const std::string& sensor_ip() const { return sensorIp_; }
    const std::string& sensor_mac() const { return sensorMac_; }
    const std::string& model() const { return model_; }

    /// Bit set of the sensor's problems; the bits are the driver's own.
    std::uint32_t status = 0;
    /// Non-zero while the client refuses the device.
    std::uint32_t notAccepted = 0;
    double temperature = 0.0;
    double frameRate = 0.0;

private:
    std::string sensorName_;
    std::string sensorHost_;
    std::string sensorIp_;
    std::string sensorMac_;
    std::string model_;
};

} // namespace client
} // namespace korvanta
