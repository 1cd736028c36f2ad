#pragma once

#include "tavrix_client/TavrixServerMsg.h"

#include "tavrix_client/ZonesMap.h"
#include "tavrix_client/state/SectionInfo.h"

#include "zadoreable.pb.h"
#include "zone_3d.pb.h"

#include <grpcpp/support/status.h>

#include <QMetaType>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace korvanta::tavrix {

// The value types that the command client's queued signals and slots carry.

using ZonesMap = grpc_client::ZonesMap;
using ProtobufZone3D = protobuf::QZone3D;
using GrpcStatus = grpc::Status;
using SensorInfoVector = std::vector<grpc_client::state::SectionInfo<0>>;
using PublisherInfoVector = std::vector<grpc_client::state::SectionInfo<1>>;
// The reply text of a JSON command, and whether the command failed.
using JsonReplyFunc = std::function<void(const QString&, bool)>;

// One change of an event zone's violation handling. The numbers are the
// wire's: command ADD 0, REMOVE 1, EDIT 2; triggers INVALID 0 to UNOCCUPIED 6;
// actions START_RECORD 0, STOP_RECORD 1.
struct EventZoneTriggerSetTask
{
    QString uuid;
    int command = 0;
    int trigger = 0;
    int triggerOld = 0;
    int newAction = 0;
    int oldAction = 0;
};

// The violation handling of several event zones: the latest change of each
// zone, keyed by the zone's uuid text.
using EventZoneViolationsMap = std::map<QString, EventZoneTriggerSetTask>;

// Registers the ten metatype names of the command client, in this order:
// "TavrixServerMsgPtr", "ZAdoreableArray" (after the type's full name),
// "ZonesMap", "GrpcStatus", "SensorInfoVector", "ProtobufZone3D",
// "EventZoneTriggerSetTask", "EventZoneViolationsMap", "JsonReplyFunc",
// "PublisherInfoVector". Safe to call more than once, from any thread.
void registerTavrixClientMetaTypes();

} // namespace korvanta::tavrix

Q_DECLARE_METATYPE(korvanta::tavrix::protobuf::ZAdoreableArray)
Q_DECLARE_METATYPE(korvanta::tavrix::ZonesMap)
Q_DECLARE_METATYPE(korvanta::tavrix::GrpcStatus)
Q_DECLARE_METATYPE(korvanta::tavrix::SensorInfoVector)
Q_DECLARE_METATYPE(korvanta::tavrix::ProtobufZone3D)
Q_DECLARE_METATYPE(korvanta::tavrix::EventZoneTriggerSetTask)
Q_DECLARE_METATYPE(korvanta::tavrix::EventZoneViolationsMap)
Q_DECLARE_METATYPE(korvanta::tavrix::JsonReplyFunc)
Q_DECLARE_METATYPE(korvanta::tavrix::PublisherInfoVector)
