/*
 * Registers with Qt the value types that queued signals and slots carry, under the exact names
 * such calls look up; it has to run before the first of them is made.
 */
#include "tavrix_client/TavrixClientTypes.h"

namespace korvanta::tavrix {

void registerTavrixClientMetaTypes()
{
    registerTavrixServerMsgMetaType();
    const char* const zadoreableName = "korvanta::tavrix::protobuf::ZAdoreableArray";
    // UnknownType means the full name is still free, so an existing registration is left alone.
    if (QMetaType::type(zadoreableName) == QMetaType::UnknownType) {
        qRegisterMetaType<protobuf::ZAdoreableArray>(zadoreableName);
    }
    qRegisterMetaType<protobuf::ZAdoreableArray>("ZAdoreableArray");
    qRegisterMetaType<ZonesMap>("ZonesMap");
    qRegisterMetaType<GrpcStatus>("GrpcStatus");
    qRegisterMetaType<SensorInfoVector>("SensorInfoVector");
    qRegisterMetaType<ProtobufZone3D>("ProtobufZone3D");
    qRegisterMetaType<EventZoneTriggerSetTask>("EventZoneTriggerSetTask");
    qRegisterMetaType<EventZoneViolationsMap>("EventZoneViolationsMap");
    qRegisterMetaType<JsonReplyFunc>("JsonReplyFunc");
    qRegisterMetaType<PublisherInfoVector>("PublisherInfoVector");
}

} // namespace korvanta::tavrix
