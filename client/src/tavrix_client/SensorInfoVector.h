#pragma once

#include "tavrix_client/TavrixClientTypes.h"

// The server's sensor-location records, one per sensor, as the command
// client delivers them (sensorOriginsDelivered).
using SensorInfoVector = korvanta::tavrix::SensorInfoVector;
