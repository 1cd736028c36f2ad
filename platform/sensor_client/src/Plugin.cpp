/*
 * Gives the plug-in base classes their destructors and the "Unknown" answers that stand until a
 * plug-in overrides the getters.
 */
#include "sensor_client/Plugin.h"

#include "sensor_client/IO_Sensor_Client_Plugin.h"

namespace korvanta {

Plugin::~Plugin() = default;

std::string Plugin::type() const { return "Unknown"; }

std::string Plugin::name() const { return "Unknown"; }

namespace client {
IO_Sensor_Client_Plugin::~IO_Sensor_Client_Plugin() = default;
} // namespace client

} // namespace korvanta
