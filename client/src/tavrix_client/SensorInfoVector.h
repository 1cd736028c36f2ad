#pragma once

#include <tavrix_client/state/SectionInfo.h>

#include <QMetaType>

#include <vector>

// The server's sensor-location records, one per sensor, as the command
// client delivers them (sensorOriginsDelivered).
using SensorInfoVector = std::vector<korvanta::tavrix::grpc_client::state::SectionInfo<0>>;

Q_DECLARE_METATYPE(SensorInfoVector)
