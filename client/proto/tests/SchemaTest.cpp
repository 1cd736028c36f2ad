// Checks the generated schema against the published field, enumeration and
// procedure tables: a wrong number, type, label or oneof breaks the wire
// format silently, so every entry is compared through the descriptors.
#include "sensor_state_list.pb.h"
#include "server_message.pb.h"
#include "tavrix_server_modes.pb.h"
#include "tavrix_service.grpc.pb.h"
#include "tavrix_service.pb.h"
#include "zadoreable.pb.h"
#include "zone_3d.pb.h"
#include "zone_requests.pb.h"

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace pb = korvanta::tavrix::protobuf;
using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;

// The trailing dot matters twice: a table name can be appended as it is to give the full name
// ("QZone3D" becomes "korvanta.tavrix.protobuf.QZone3D"), and shortName strips the dot together
// with the package.
const std::string kPackage = "korvanta.tavrix.protobuf.";

// One expected field. Message and field names are the lookup key; number, type and label are what
// the descriptor found under that key must show.
struct FieldRow
{
    // Path below the package, with nested messages joined by dots, as in
    // "SettingsSectionResponse.Sensor.Transform". The descriptor pool is searched by this exact
    // spelling.
    const char* message;
    const char* field;
    // The number that goes into the field's tag on the wire. Numbers need not be contiguous:
    // ServerMessage has 3 and then 5, and Sensor also skips 4.
    int number;
    // Must equal the text typeOf returns. A type from another package keeps its full name there,
    // which is why the timestamp of PlaybackRequest is written "google.protobuf.Timestamp".
    const char* type;  // scalar type name, or the message/enum name without the package
    // Must equal the text labelOf returns. Oneof names are compared with their case, so "o:Chunk"
    // and "o:response" follow the spelling in the schema.
    const char* label; // "s" singular, "r" repeated, "o:<name>" member of oneof <name>
};

// Rows are looked up by name, so their order is free; those of SensorState are not in number
// order. Each field needs exactly one row, because the rows per message are counted and compared
// with the descriptor's field count: a missing or a doubled row fails the test. A map field takes
// the form protobuf gives it, a repeated field of a nested entry message, so action_map has a row
// of its own and ActionMapEntry has rows for key and value.
const FieldRow kFields[] = {
    {"StatusResult", "current_status", 1, "StatusResult.Status", "s"},
    {"RequestResult", "result", 1, "bool", "s"},
    {"ServerState", "mode", 1, "ServerMode", "s"},
    {"ServerState", "is_capturing", 2, "bool", "s"},
    {"ServerState", "is_paused", 3, "bool", "s"},
    {"ServerState", "settings_file", 4, "string", "s"},
    {"ServerState", "version", 5, "string", "s"},
    {"ServerState", "brec_name", 6, "string", "s"},
    {"ServerState", "configure_client_port_number", 7, "int32", "s"},
    {"ServerState", "monitor_client_port_number", 8, "int32", "s"},
    {"PubSubRequest", "topic", 1, "PubSubTopic", "s"},
    {"PubSubResponse", "topic", 1, "PubSubTopic", "s"},
    {"PubSubResponse", "server_message", 2, "ServerMessage", "o:response"},
    {"PubSubResponse", "server_state", 3, "ServerState", "o:response"},
    {"PubSubResponse", "connection_status", 4, "Empty", "o:response"},
    {"PubSubResponse", "sensor_state", 5, "SensorState", "o:response"},
    {"PubSubResponse", "zone_state", 6, "ZoneState", "o:response"},
    {"PubSubResponse", "json_push", 7, "JsonPush", "o:response"},
    {"StartPlayRequest", "mode", 1, "ServerMode", "s"},
    {"StartPlayRequest", "brec_name", 2, "string", "s"},
    {"GetSettingsTemplateResponse", "settings_template", 1, "string", "r"},
    {"FileChunk", "file_info", 1, "FileChunk.FileInfo", "o:Chunk"},
    {"FileChunk", "raw_data", 2, "FileChunk.RawData", "o:Chunk"},
    {"FileChunk", "chunk_index", 3, "FileChunkIndex", "o:Chunk"},
    {"FileChunk.FileInfo", "file_type", 1, "FileType", "s"},
    {"FileChunk.FileInfo", "file_name", 2, "string", "s"},
    {"FileChunk.FileInfo", "file_size", 3, "uint64", "s"},
    {"FileChunk.FileInfo", "chunk_count", 4, "uint32", "s"},
    {"FileChunk.RawData", "chunk_index", 1, "uint32", "s"},
    {"FileChunk.RawData", "data", 2, "bytes", "s"},
    {"FileChunkIndex", "chunk_index", 1, "uint32", "s"},
    {"AddSettingsRequest", "multi_sensor_loc", 1, "AddSettingsRequest.MultiSensorLocationInfo",
     "o:LocationInfo"},
    {"AddSettingsRequest", "single_sensor_loc", 2, "AddSettingsRequest.SingleSensorLocationInfo",
     "o:LocationInfo"},
    {"AddSettingsRequest", "client_status", 3, "AddSettingsRequest.ClientStatus", "s"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "settings_template_name", 1, "string", "s"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "world_lidar_name", 2, "string", "s"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "lidars", 3, "string", "r"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "calibration_file_available", 4, "bool", "s"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "pelsan_settings_available", 5, "bool", "s"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "keep_location_settings", 6, "bool", "s"},
    {"AddSettingsRequest.MultiSensorLocationInfo", "keep_camera_calibration", 7, "bool", "s"},
    {"AddSettingsRequest.SingleSensorLocationInfo", "settings_template_name", 1, "string", "s"},
    {"AddSettingsRequest.SingleSensorLocationInfo", "sensor_name", 2, "string", "s"},
    {"AddSettingsRequest.SingleSensorLocationInfo", "sensor_host", 3, "string", "s"},
    {"AddSettingsRequest.SingleSensorLocationInfo", "sensor_target_ip", 4, "string", "s"},
    {"AddSettingsRequest.SingleSensorLocationInfo", "sensor_model", 5, "string", "s"},
    {"AddSettingsResponse", "server_status", 1, "AddSettingsResponse.ServerStatus", "s"},
    {"GetSettingsRequest", "section", 1, "SettingsSection", "s"},
    {"SettingsSectionResponse", "section", 1, "SettingsSection", "s"},
    {"SettingsSectionResponse", "sensor_location", 2, "SettingsSectionResponse.SensorLocation",
     "o:SettingsResponse"},
    {"SettingsSectionResponse", "publishers", 3, "SettingsSectionResponse.Publishers",
     "o:SettingsResponse"},
    {"SettingsSectionResponse.Sensor", "name", 1, "string", "s"},
    {"SettingsSectionResponse.Sensor", "host", 2, "string", "s"},
    {"SettingsSectionResponse.Sensor", "position", 3, "Vector3", "s"},
    {"SettingsSectionResponse.Sensor", "transform", 5, "SettingsSectionResponse.Sensor.Transform",
     "s"},
    {"SettingsSectionResponse.Sensor", "sensor_type", 6, "string", "s"},
    {"SettingsSectionResponse.Sensor.Transform", "from_name", 1, "string", "s"},
    {"SettingsSectionResponse.Sensor.Transform", "to_name", 2, "string", "s"},
    {"SettingsSectionResponse.Sensor.Transform", "quaternion", 3, "Quaternion", "o:Orientation"},
    {"SettingsSectionResponse.Sensor.Transform", "euler_ypr", 4, "EulerYPR", "o:Orientation"},
    {"SettingsSectionResponse.SensorLocation", "sensor", 1, "SettingsSectionResponse.Sensor", "r"},
    {"SettingsSectionResponse.Publisher", "name", 1, "string", "s"},
    {"SettingsSectionResponse.Publisher", "format", 2, "OutputFormat", "s"},
    {"SettingsSectionResponse.Publisher", "port", 3, "uint32", "s"},
    {"SettingsSectionResponse.Publisher", "add_data_size", 4, "bool", "s"},
    {"SettingsSectionResponse.Publisher", "network_byte_order", 5, "bool", "s"},
    {"SettingsSectionResponse.Publishers", "publisher", 1, "SettingsSectionResponse.Publisher",
     "r"},
    {"SettingsSectionResponse.Publishers", "frequency", 2, "float", "s"},
    {"SettingsRequest", "command", 1, "SettingsCommand", "s"},
    {"SettingsRequest", "stream", 2, "bytes", "s"},
    {"SettingsRequest", "format", 3, "SettingsFormat", "s"},
    {"SettingsResponse", "command", 1, "SettingsCommand", "s"},
    {"SettingsResponse", "stream", 2, "bytes", "o:response"},
    {"SettingsResponse", "result", 3, "bool", "o:response"},
    {"SettingsResponse", "format", 4, "SettingsFormat", "s"},
    {"PlaybackRequest", "cmd", 1, "PlaybackCommand", "s"},
    {"PlaybackRequest", "brec_name", 2, "string", "s"},
    {"PlaybackRequest", "timestamp", 3, "google.protobuf.Timestamp", "s"},
    {"PlaybackResponse", "result", 1, "bool", "s"},
    {"PlaybackResponse", "brec_list", 2, "string", "r"},
    {"GetSensorStateRequest", "sensor_ip_list", 1, "string", "r"},
    {"UpdateServerCountRequest", "server_count", 1, "int32", "s"},
    {"GeneralMessage", "state", 1, "GeneralMessage.State", "s"},
    {"AuthMessage", "state", 1, "AuthMessage.State", "s"},
    {"ConfigMessage", "state", 1, "ConfigMessage.State", "s"},
    {"PlayMessage", "state", 1, "PlayMessage.State", "s"},
    {"StateMessage", "state", 1, "StateMessage.State", "s"},
    {"StateMessage", "sensor_ip", 2, "string", "s"},
    {"StreamingMessage", "state", 1, "StreamingMessage.State", "s"},
    {"ServerMessage", "general_msg", 1, "GeneralMessage", "o:Categories"},
    {"ServerMessage", "auth_msg", 2, "AuthMessage", "o:Categories"},
    {"ServerMessage", "config_msg", 3, "ConfigMessage", "o:Categories"},
    {"ServerMessage", "play_msg", 5, "PlayMessage", "o:Categories"},
    {"ServerMessage", "state_msg", 6, "StateMessage", "o:Categories"},
    {"ServerMessage", "streaming_msg", 7, "StreamingMessage", "o:Categories"},
    {"ServerMessage", "level", 8, "MessageLevel", "s"},
    {"ServerMessage", "status_code", 9, "int32", "s"},
    {"ServerMessage", "content", 10, "string", "s"},
    {"JsonMessage", "text", 1, "string", "s"},
    {"JsonPush", "text", 1, "string", "s"},
    {"RecordingParams", "record_path", 1, "string", "s"},
    {"RecordingParams", "compression_level", 2, "uint32", "s"},
    {"RecordingStatus", "status", 1, "RecordState", "s"},
    {"QZone3DArray", "timestamp", 1, "uint64", "s"},
    {"QZone3DArray", "zone_3d", 2, "QZone3D", "r"},
    {"QZone", "name", 1, "string", "s"},
    {"QZone", "type", 2, "GeometryType", "s"},
    {"QZone3D", "uuid", 1, "string", "s"},
    {"QZone3D", "zone", 2, "QZone", "s"},
    {"QZone3D", "z_min", 3, "double", "s"},
    {"QZone3D", "z_max", 4, "double", "s"},
    {"QZone3D", "zone_class", 5, "QZoneClass", "s"},
    {"QZone3D", "enabled", 6, "bool", "s"},
    {"QZone3D", "sensitivity", 7, "uint64", "s"},
    {"QZone3D", "debounce_time", 8, "uint64", "s"},
    {"QZone3D", "polygon_3d", 9, "QPolygonGeometry", "o:geometry"},
    {"QZone3D", "specific_sensors", 10, "string", "r"},
    {"QPolygonGeometry", "vertices", 1, "Polygon2D", "s"},
    {"AddZoneRequest", "zone", 1, "QZone3D", "s"},
    {"ZonesEnableStatus", "result", 1, "bool", "s"},
    {"ZonesEnableStatus", "enable", 2, "bool", "s"},
    {"EnableZonesRequest", "zone_class", 1, "QZoneClass", "s"},
    {"EnableZonesRequest", "enable", 2, "bool", "s"},
    {"EnableZonesLogToFileRequest", "enable", 1, "bool", "s"},
    {"ZonesRequest", "zone_class", 1, "QZoneClass", "s"},
    {"RemoveZoneRequest", "zone_class", 1, "QZoneClass", "s"},
    {"RemoveZoneRequest", "uuid", 2, "string", "s"},
    {"ViolationActionList", "violation_actions", 1, "ViolationAction", "r"},
    {"ChangeViolationActionRequest", "cmd", 1, "ChangeCommand", "s"},
    {"ChangeViolationActionRequest", "zone_uuid", 2, "string", "s"},
    {"ChangeViolationActionRequest", "trigger_state", 3, "TriggerState", "s"},
    {"ChangeViolationActionRequest", "action", 4, "ViolationAction", "s"},
    {"ChangeViolationActionRequest", "old_action", 5, "ViolationAction", "s"},
    {"GetEventZoneViolationRequest", "uuid", 1, "string", "s"},
    {"GetEventZoneViolationResponse", "action_map", 1,
     "GetEventZoneViolationResponse.ActionMapEntry", "r"},
    {"GetEventZoneViolationResponse.ActionMapEntry", "key", 1, "int32", "s"},
    {"GetEventZoneViolationResponse.ActionMapEntry", "value", 2, "ViolationActionList", "s"},
    {"ChangeViolationTriggerRequest", "cmd", 1, "ChangeCommand", "s"},
    {"ChangeViolationTriggerRequest", "zone_uuid", 2, "string", "s"},
    {"ChangeViolationTriggerRequest", "trigger_state", 3, "TriggerState", "s"},
    {"ChangeViolationTriggerRequest", "old_trigger_state", 4, "TriggerState", "s"},
    {"ViolationRecodingStatus", "result", 1, "bool", "s"},
    {"ViolationRecodingStatus", "enable", 2, "bool", "s"},
    {"EnableResult", "result", 1, "bool", "s"},
    {"EnableResult", "enable", 2, "bool", "s"},
    {"ZoneState", "events", 1, "ZoneState.ZoneEvent", "r"},
    {"ZoneState.ZoneEvent", "zone_action", 1, "ZoneState.ZoneAction", "s"},
    {"ZoneState.ZoneEvent", "zone_3d", 2, "QZone3D", "s"},
    {"ZoneState.ZoneEvent", "zone_class", 3, "QZoneClass", "s"},
    {"ZoneState.ZoneEvent", "zone_uuid", 4, "string", "s"},
    {"Vector2", "x", 1, "float", "s"},
    {"Vector2", "y", 2, "float", "s"},
    {"Vector3", "x", 1, "float", "s"},
    {"Vector3", "y", 2, "float", "s"},
    {"Vector3", "z", 3, "float", "s"},
    {"Quaternion", "x", 1, "float", "s"},
    {"Quaternion", "y", 2, "float", "s"},
    {"Quaternion", "z", 3, "float", "s"},
    {"Quaternion", "w", 4, "float", "s"},
    {"EulerYPR", "units", 1, "string", "s"},
    {"EulerYPR", "yaw", 2, "float", "s"},
    {"EulerYPR", "pitch", 3, "float", "s"},
    {"EulerYPR", "roll", 4, "float", "s"},
    {"Polygon2D", "vertices", 1, "Vector2", "r"},
    {"ZAdoreableArray", "timestamp", 1, "uint64", "s"},
    {"ZAdoreableArray", "trackable", 2, "ZAdoreable", "r"},
    {"TrackableClass", "trackableClassFlags", 1, "uint32", "s"},
    {"ZAdoreable", "id", 1, "uint64", "s"},
    {"ZAdoreable", "timestamp", 2, "uint64", "s"},
    {"ZAdoreable", "trackable_class", 3, "TrackableClass", "s"},
    {"ZAdoreable", "position", 4, "Vector3", "s"},
    {"ZAdoreable", "size", 5, "Vector3", "s"},
    {"ZAdoreable", "velocity", 6, "Vector3", "s"},
    {"ZAdoreable", "centroid", 7, "Vector3", "s"},
    {"ZAdoreable", "acceleration", 8, "Vector3", "s"},
    {"ZAdoreable", "heading", 9, "float", "s"},
    {"ZAdoreable", "heading_rate", 10, "float", "s"},
    {"SensorState", "snmp_k4", 1, "SensorState.SNMP_K4", "o:SensorSpecific"},
    {"SensorState", "snmp_t2", 2, "SensorState.SNMP_T2", "o:SensorSpecific"},
    {"SensorState", "onvif_ptz", 8, "SensorState.ONVIF_PTZ", "o:SensorSpecific"},
    {"SensorState", "sensor_health", 12, "SensorState.SensorHealth", "o:SensorSpecific"},
    {"SensorState", "connection", 3, "SensorState.ConnectionStatus", "s"},
    {"SensorState", "sensor_type", 4, "SensorState.SensorType", "s"},
    {"SensorState", "sensor_name", 5, "string", "s"},
    {"SensorState", "sensor_ip", 6, "string", "s"},
    {"SensorState", "sensor_host", 10, "string", "s"},
    {"SensorState", "sensor_model", 7, "string", "s"},
    {"SensorState", "masking_status", 9, "SensorState.SensorMaskingStatus", "s"},
    {"SensorState", "weather_status", 11, "SensorState.SensorWeatherStatus", "s"},
    {"SensorState.SensorHealth", "temperature", 1, "double", "s"},
    {"SensorState.SensorHealth", "frame_rate", 2, "double", "s"},
    {"SensorState.SensorHealth", "error_code", 3, "int32", "s"},
    {"SensorState.SNMP_K4", "temperature", 1, "double", "s"},
    {"SensorState.SNMP_K4", "frame_rate", 2, "double", "s"},
    {"SensorState.SNMP_K4", "nmea_status", 4, "int32", "s"},
    {"SensorState.SNMP_K4", "error_code", 5, "int32", "s"},
    {"SensorState.SNMP_T2", "temperature", 1, "double", "s"},
    {"SensorState.SNMP_T2", "frame_rate", 2, "double", "s"},
    {"SensorState.SNMP_T2", "min_range", 3, "double", "s"},
    {"SensorState.SNMP_T2", "max_range", 4, "double", "s"},
    {"SensorState.SNMP_T2", "start_angle", 5, "int32", "s"},
    {"SensorState.SNMP_T2", "stop_angle", 6, "int32", "s"},
    {"SensorState.ONVIF_PTZ", "state", 1, "int32", "s"},
    {"SensorState.ONVIF_PTZ", "message", 2, "string", "s"},
    {"SensorState.ONVIF_PTZ", "json_cam_model_data", 3, "string", "s"},
    {"SensorStateList", "timestamp", 1, "uint64", "s"},
    {"SensorStateList", "sequence", 2, "uint64", "s"},
    {"SensorStateList", "frame_id", 3, "string", "s"},
    {"SensorStateList", "sensor_state_list", 4, "SensorState", "r"},
};

// One expected enumeration. Its values are held as a single text, so one comparison covers names,
// numbers, order and count together.
struct EnumRow
{
    // Path below the package. An enumeration declared inside a message carries the message's name
    // in front, which keeps the several enumerations called State apart.
    const char* name;
    // Exactly one space between entries and none at either end, because the text is compared
    // character by character with the one the test builds.
    const char* values; // "NAME=number ..." in declaration order
};

// The test walks this table, so an enumeration is compared once it has a row here. Each list
// starts at 0, which proto3 demands of the first value and which an unset field reads as. The
// TrackableClassFlags after UNKNOWN are distinct powers of two, so several fit in the uint32 field
// trackableClassFlags: MOBILE and PERSON together are 64 + 256 = 320.
const EnumRow kEnums[] = {
    {"StatusResult.Status", "Running=0 Stopped=1"},
    {"AddSettingsRequest.ClientStatus",
     "STARTED=0 SENT_LOCATION_INFO=1 PROCESSING=2 SENT_ALL_DATA=3 FINISHED=4 CLIENT_FAILED=5"},
    {"AddSettingsResponse.ServerStatus", "STARTED=0 READY=1 SUCCESS=2 FAILED=3"},
    {"ServerMode", "LIVE=0 PLAYBACK=1"},
    {"PubSubTopic",
     "UNKNOWN=0 CONNECTION_STATUS=1 SERVER_MESSAGE=2 SERVER_STATE=3 SENSOR_STATE=4 ZONE_STATE=5 JSON_PUSH=6"},
    {"FileType",
     "CALIBRATION_FILE=0 PELSAN_SETTINGS_FILE=1 LOG_FILE=2 RECORDING_BREC_FILE=3 USER_ACTIVITY_LOG=4 GENERAL_FILE=5 ZONE_VIOLATION_LOG=6"},
    {"SettingsSection", "SENSOR_LOCATION=0 PUBLISHER=1"},
    {"OutputFormat", "NONE=0 PROTOBUF=1 XML=2 JSON=3 NDJSON=4"},
    {"SettingsCommand", "SettingsCommand_UNSPECIFIED=0 SET_COMMAND=1 GET_COMMAND=2"},
    {"SettingsFormat", "SettingsFormat_UNSPECIFIED=0 XML_FORMAT=1 JSON_FORMAT=2"},
    {"PlaybackCommand",
     "GET_BREC_LIST=0 SPEED_UP=1 SLOW_DOWN=2 PAUSE=3 RESUME=4 SEEK=5 STEP=6 REPLAY=7 SET_BREC=8"},
    {"GeneralMessage.State", "UNSPECIFIED=0"},
    {"AuthMessage.State", "UNSPECIFIED=0"},
    {"ConfigMessage.State", "UNSPECIFIED=0"},
    {"PlayMessage.State",
     "UNSPECIFIED=0 REPLAY_COMPLETE=1 RECORD_START=2 RECORD_STOP=3 REPLAY_STEPPED=4"},
    {"StateMessage.State",
     "UNSPECIFIED=0 SENSOR_SPUN_UP=1 SENSOR_DISCONNECTED=2 OUT_OF_DISK_SPACE=3 CAMERA_CONFIG_UPDATED=4 SENSOR_AUTHENTICATION_FAILED=5"},
    {"StreamingMessage.State", "UNSPECIFIED=0"},
    {"MessageLevel", "INFO_LEVEL=0 WARN_LEVEL=1 ERROR_LEVEL=2 FATAL_LEVEL=3"},
    {"RecordState", "STOP=0 START=1"},
    {"QZoneClass", "EVENT=0 EXCLUSION=1 INCLUSION=2"},
    {"GeometryType", "POLYGON=0"},
    {"ZoneState.ZoneAction", "CREATED_ZONE=0 UPDATED_ZONE=1 DELETED_ZONE=2"},
    {"ChangeCommand", "ADD=0 REMOVE=1 EDIT=2"},
    {"TriggerState",
     "INVALID=0 ENTERED=1 EXITED=2 APPEARANCE=3 DISAPPEARANCE=4 OCCUPIED=5 UNOCCUPIED=6"},
    {"ViolationAction", "START_RECORD=0 STOP_RECORD=1"},
    {"TrackableClass.TrackableClassFlags",
     "UNKNOWN=0 IMMOVABLE=1 MOVABLE=2 GROUND=4 WALL=8 CLUTTER=16 STATIONARY=32 MOBILE=64 VEHICLE=128 PERSON=256 BICYCLE=512 TWOWHEELER_VEHICLE=1024 PASSENGER_VEHICLE=2048 COMMERCIAL_VEHICLE=4096 TRAIN_VEHICLE=8192"},
    {"SensorState.ConnectionStatus", "CONNECTED=0 DISCONNECTED=1"},
    {"SensorState.SensorMaskingStatus", "UNKNOWN=0 NOT_DETECTED=1 DETECTED=2"},
    {"SensorState.SensorWeatherStatus", "UNDETERMINED=0 NOT_COMPROMISED=1 COMPROMISED=2"},
    {"SensorState.SensorType",
     "UNSPECIFIED=0 LIDAR_PHYSICAL_K4=1 LIDAR_PHYSICAL_T2=2 OXTS_3000=3 VN_200=4 NOVATEL=5 CAMERA_PTZ=6 MERCEDES_CAN=7 OCCAM_CAMERA=8 NMEA_INS=9 DRIVER_HANDLED=10 LIDAR_PHYSICAL_HD=11"},
};

// One expected procedure of the service, found by name and compared by its request type, its
// response type and its streaming kind.
struct RpcRow
{
    const char* name;
    // Name without the package, as shortName gives it. "Empty" is therefore the package's own
    // message; the one from google.protobuf would keep its prefix and not match.
    const char* request;
    const char* response;
    // Compared with both the client's and the server's streaming flag, so a row can describe a
    // procedure that streams in both directions or in neither, but not one that streams in a
    // single direction.
    bool bidiStream; // otherwise unary
};

// The order is free, since procedures are looked up by name, but the number of rows must equal the
// number of procedures in the service. Five rows stream both ways: SwitchToConfigMode,
// AddSettings, GetFile, PutFile and PubSub.
const RpcRow kRpcs[] = {
    {"SwitchToConfigMode", "Empty", "Empty", true},
    {"SendJsonText", "JsonMessage", "JsonMessage", false},
    {"GetZones", "ZonesRequest", "QZone3DArray", false},
    {"AddZone", "AddZoneRequest", "RequestResult", false},
    {"EditZone", "QZone3D", "RequestResult", false},
    {"RemoveZone", "RemoveZoneRequest", "RequestResult", false},
    {"SetZonesEnabled", "EnableZonesRequest", "RequestResult", false},
    {"GetZonesEnabled", "ZonesRequest", "ZonesEnableStatus", false},
    {"SetZonesLogToFileEnabled", "EnableZonesLogToFileRequest", "RequestResult", false},
    {"GetZonesLogToFileEnabled", "Empty", "ZonesEnableStatus", false},
    {"ChangeEventZoneViolationAction", "ChangeViolationActionRequest", "RequestResult", false},
    {"ChangeEventZoneViolationTrigger", "ChangeViolationTriggerRequest", "RequestResult", false},
    {"GetEventZoneViolationActions", "GetEventZoneViolationRequest",
     "GetEventZoneViolationResponse", false},
    {"SetEventZoneViolationRecordingEnabled", "ViolationRecodingStatus", "RequestResult", false},
    {"GetEventZoneViolationRecordingEnabled", "Empty", "ViolationRecodingStatus", false},
    {"GetRulesEnabled", "Empty", "EnableResult", false},
    {"GetPTZEnabled", "Empty", "EnableResult", false},
    {"GetSettingsTemplateList", "Empty", "GetSettingsTemplateResponse", false},
    {"AddSettings", "AddSettingsRequest", "AddSettingsResponse", true},
    {"GetSettings", "GetSettingsRequest", "SettingsSectionResponse", false},
    {"SetSettings", "SettingsSectionResponse", "RequestResult", false},
    {"Settings", "SettingsRequest", "SettingsResponse", false},
    {"SetRecordingParams", "RecordingParams", "Empty", false},
    {"GetRecordingParams", "Empty", "RecordingParams", false},
    {"SetRecordingStatus", "RecordingStatus", "Empty", false},
    {"GetRecordingStatus", "Empty", "RecordingStatus", false},
    {"StopPlay", "Empty", "RequestResult", false},
    {"StartPlay", "StartPlayRequest", "RequestResult", false},
    {"Playback", "PlaybackRequest", "PlaybackResponse", false},
    {"ResetTrack", "Empty", "RequestResult", false},
    {"GetServerState", "Empty", "ServerState", false},
    {"GetSensorState", "GetSensorStateRequest", "SensorStateList", false},
    {"UpdateServerCount", "UpdateServerCountRequest", "RequestResult", false},
    {"GetFile", "FileChunk", "FileChunk", true},
    {"PutFile", "FileChunk", "FileChunkIndex", true},
    {"PubSub", "PubSubRequest", "PubSubResponse", true},
};

// Gives the tests the pool that holds the descriptors of the generated code linked into this
// program. The pool belongs to protobuf and must not be deleted. Each test takes its descriptors
// through this function, so the references below are in the program whichever test is run alone.
const DescriptorPool* pool()
{
    // Touch one message per file so every generated file is linked and registered.
    pb::ServerState().GetDescriptor();
    // The temporary messages and the returned descriptors are dropped; the reference itself is
    // what counts. A linker may leave out an object file of a static library that nothing refers
    // to, and its descriptors would then be absent from the pool.
    pb::ServerMessage().GetDescriptor();
    pb::RecordingParams().GetDescriptor();
    pb::QZone3D().GetDescriptor();
    pb::ZoneState().GetDescriptor();
    pb::ZAdoreableArray().GetDescriptor();
    pb::SensorStateList().GetDescriptor();
    pb::Polygon2D().GetDescriptor();
    return DescriptorPool::generated_pool();
}

// Turns a descriptor's full name into the form the tables use. Only the package goes, and the
// names of enclosing messages stay: "korvanta.tavrix.protobuf.SensorState.SNMP_K4" becomes
// "SensorState.SNMP_K4".
std::string shortName(const std::string& fullName)
{
    // Compares just the first kPackage.size() characters, 25 here. A name shorter than that is
    // simply unequal, as compare stops at the end of the text and does not throw.
    if (fullName.compare(0, kPackage.size(), kPackage) == 0) {
        return fullName.substr(kPackage.size());
    }
    // A name from another package stays whole, so it cannot be mistaken for a type of the same
    // name in this one.
    return fullName;
}

// Names a field's type as the tables write it. Message and enumeration types are tried first
// because type_name would give only the kind, "message" or "enum", and not which one it is.
std::string typeOf(const FieldDescriptor* field)
{
    // Null unless the field holds a message, so this also serves as the test for the kind of
    // field.
    if (field->message_type()) {
        return shortName(field->message_type()->full_name());
    }
    if (field->enum_type()) {
        return shortName(field->enum_type()->full_name());
    }
    // The type as the schema spells it, such as "uint64" or "bytes". This is finer than the C++
    // type: int32 and sint32 are both 32-bit integers in C++ but are encoded differently on the
    // wire.
    return field->type_name();
}

// Gives the label in the tables' notation. The three results exclude each other, since protobuf
// does not allow a repeated field inside a oneof.
std::string labelOf(const FieldDescriptor* field)
{
    // Holds for map fields too, which is why action_map is listed as "r".
    if (field->is_repeated()) {
        return "r";
    }
    // Null for a field outside a oneof, and also for one declared optional, for which protobuf
    // makes up a oneof with a single member. Asking for the real one keeps that made-up name out
    // of the label.
    const auto* oneof = field->real_containing_oneof();
    // For raw_data of FileChunk this gives "o:Chunk"; for its file_name in FileInfo, which is in
    // no oneof, it gives "s".
    return oneof ? "o:" + oneof->name() : "s";
}

// Adds the message and, by recursion, the messages nested in it at any depth: from
// SettingsSectionResponse it reaches Sensor and then Sensor.Transform. The entry message protobuf
// generates for a map field counts as nested as well, so it is collected like the others.
void collectMessages(const Descriptor* message, std::set<std::string>& names)
{
    names.insert(shortName(message->full_name()));
    for (int i = 0; i < message->nested_type_count(); ++i) {
        collectMessages(message->nested_type(i), names);
    }
}

// Works in both directions. The first loop goes from the rows to the descriptors and proves that
// each listed field exists as described; the second part goes from the files back to the rows and
// finds fields that have no row. Neither direction alone would show that table and schema are
// equal.
TEST(SchemaTest, EveryFieldHasItsNumberTypeAndLabel)
{
    const DescriptorPool* descriptors = pool();
    // Number of rows met for each message, under its name without the package. The comparison with
    // the descriptors' field counts further down rests on it.
    std::map<std::string, int> fieldsPerMessage;
    for (const FieldRow& row : kFields) {
        // Adds message and field name to each failure in this pass, as the checks below print only
        // the differing values.
        SCOPED_TRACE(std::string(row.message) + "." + row.field);
        const Descriptor* message = descriptors->FindMessageTypeByName(kPackage + row.message);
        // Ends the test when the message is missing, because the next line uses the pointer. The
        // comparisons further down use EXPECT instead, so one run reports each field that differs.
        ASSERT_NE(message, nullptr);
        const FieldDescriptor* field = message->FindFieldByName(row.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->number(), row.number);
        // The left side is a std::string, so the texts are compared and not the pointers.
        EXPECT_EQ(typeOf(field), row.type);
        EXPECT_EQ(labelOf(field), row.label);
        ++fieldsPerMessage[row.message];
    }

    // No message carries a field the tables do not list, and every message of
    // the eight files is in the tables (Empty has no fields).
    std::set<std::string> declared;
    // The names under which protoc registered the files; FindFileByName needs the same spelling. A
    // new schema file has to be added here for its messages to be collected, and one of its
    // messages belongs in pool() so that the file is linked.
    const char* files[] = {"tavrix_service.proto",      "server_message.proto",
                           "tavrix_server_modes.proto", "zone_3d.proto",
                           "zone_requests.proto",       "zadoreable.proto",
                           "sensor_state_list.proto",   "tavrix_geometric_types.proto"};
    for (const char* fileName : files) {
        const auto* file = descriptors->FindFileByName(fileName);
        // SCOPED_TRACE of the loop above has ended with its scope, so the file name is attached
        // here by hand.
        ASSERT_NE(file, nullptr) << fileName;
        // The package without a closing dot, so kPackage cannot be used for this comparison.
        EXPECT_EQ(file->package(), "korvanta.tavrix.protobuf");
        // The syntax decides how unset fields behave: in proto3 a plain scalar equal to its
        // default is not sent and reads as 0 or empty, which the last test of this file relies on.
        EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
        // Lists only the messages at the top level of the file; collectMessages goes down to the
        // nested ones.
        for (int i = 0; i < file->message_type_count(); ++i) {
            collectMessages(file->message_type(i), declared);
        }
    }
    for (const std::string& name : declared) {
        const Descriptor* message = descriptors->FindMessageTypeByName(kPackage + name);
        // The first loop found each row's field in its message, so with one row per field equal
        // counts mean equal sets: ServerState has 8 rows and must have 8 fields. A message without
        // rows gets a new map entry of 0 from the index operator, which fails if it has fields and
        // passes for Empty.
        EXPECT_EQ(message->field_count(), fieldsPerMessage[name]) << name;
    }
    // The loop above has just inserted Empty with a count of 0. Taking it out leaves the messages
    // that are expected to have rows.
    fieldsPerMessage.erase("Empty");
    // The map now holds the declared names besides Empty and the names from the rows. The sizes
    // therefore disagree if a row's message is declared in none of the listed files, or if Empty
    // is no longer declared in them.
    EXPECT_EQ(declared.size(), fieldsPerMessage.size() + 1); // + Empty
}

// Rebuilds the text of each row from the descriptor and compares the two whole, so a renamed,
// renumbered, moved, added or removed value shows up as a difference between two readable lists.
TEST(SchemaTest, EveryEnumerationHasItsValues)
{
    const DescriptorPool* descriptors = pool();
    for (const EnumRow& row : kEnums) {
        SCOPED_TRACE(row.name);
        const auto* enumeration = descriptors->FindEnumTypeByName(kPackage + row.name);
        // Stops the test here, since the loop below reads through the pointer.
        ASSERT_NE(enumeration, nullptr);
        std::ostringstream values;
        for (int i = 0; i < enumeration->value_count(); ++i) {
            // The separator goes before each value but the first, so nothing trails at the end:
            // StatusResult.Status gives "Running=0 Stopped=1".
            values << (i ? " " : "") << enumeration->value(i)->name() << "="
                   << enumeration->value(i)->number();
        }
        EXPECT_EQ(values.str(), row.values);
    }
}

// Compares the service with kRpcs by count and then by name. With distinct rows, an equal count
// and a match for each row leave no room for a procedure the table does not list.
TEST(SchemaTest, ServiceHasItsProceduresWithTheirStreamingKinds)
{
    const auto* service = pool()->FindServiceByName(kPackage + "TavrixService");
    ASSERT_NE(service, nullptr);
    // The cast gives both sides the same signedness, as method_count returns an int and std::size
    // an unsigned value. EXPECT lets the loop run after a wrong count, so a missing procedure is
    // also reported by name.
    EXPECT_EQ(service->method_count(), int(std::size(kRpcs)));
    for (const RpcRow& row : kRpcs) {
        SCOPED_TRACE(row.name);
        const auto* method = service->FindMethodByName(row.name);
        ASSERT_NE(method, nullptr);
        // Request and response are compared by type name only; the fields of these messages are
        // the concern of the first test.
        EXPECT_EQ(shortName(method->input_type()->full_name()), row.request);
        EXPECT_EQ(shortName(method->output_type()->full_name()), row.response);
        // Both flags are checked against the same value, so a procedure that streams in one
        // direction only fails one of these two lines.
        EXPECT_EQ(method->client_streaming(), row.bidiStream);
        EXPECT_EQ(method->server_streaming(), row.bidiStream);
    }
}

// Defaults the peers rely on when a field is not sent: an unset field must
// read as the value 0 of its type, and a oneof keeps at most one member.
TEST(SchemaTest, UnsetFieldsReadAsTheirDefaults)
{
    // A description and the result of its condition. The condition is already evaluated when the
    // array is built, so the text is what identifies a failure.
    struct Case
    {
        const char* what;
        bool holds;
    };
    // Left untouched on purpose, like message, recording, zone, event, remove and sensor below:
    // their getters must give the defaults.
    pb::ServerState state;
    pb::PubSubResponse push;
    // SERVER_STATE is 3, and a value other than 0 is needed here because proto3 leaves out a field
    // equal to its default. The message is sent as two bytes: 08 (field 1, varint) and 03.
    push.set_topic(pb::SERVER_STATE);
    pb::PubSubResponse pushRoundTrip;
    // Going through the serialized bytes shows what a receiver sees: the topic arrives, and the
    // response oneof still reads as not set.
    ASSERT_TRUE(pushRoundTrip.ParseFromString(push.SerializeAsString()));
    pb::FileChunk chunk;
    // The order of these two lines is the point of the case. Both members belong to the oneof
    // Chunk, so asking for raw_data clears the file_info set just before. Swapped, they would
    // leave file_info as the active member.
    chunk.mutable_file_info()->set_file_name("a");
    chunk.mutable_raw_data()->set_chunk_index(3);
    pb::ServerMessage message;
    pb::RecordingStatus recording;
    pb::QZone3D zone;
    pb::ZoneState::ZoneEvent event;
    pb::RemoveZoneRequest remove;
    pb::SensorState sensor;

    // The conditions are computed at this point, so the messages must be fully set up before it,
    // and later changes to them would not count. Reading through an unset submessage, as
    // zone.zone().type() does, is valid: the getter returns the default instance and not null.
    const Case cases[] = {
        {"ServerState mode is LIVE", state.mode() == pb::LIVE},
        {"ServerState not capturing, not paused", !state.is_capturing() && !state.is_paused()},
        {"ServerState texts empty",
         state.settings_file().empty() && state.version().empty() && state.brec_name().empty()},
        {"ServerState ports 0",
         state.configure_client_port_number() == 0 && state.monitor_client_port_number() == 0},
        {"PubSubResponse carries only its topic",
         pushRoundTrip.topic() == pb::SERVER_STATE &&
             pushRoundTrip.response_case() == pb::PubSubResponse::RESPONSE_NOT_SET},
        {"FileChunk second member replaces the first",
         chunk.Chunk_case() == pb::FileChunk::kRawData && !chunk.has_file_info()},
        {"ServerMessage level INFO_LEVEL, no category",
         message.level() == pb::INFO_LEVEL &&
             message.Categories_case() == pb::ServerMessage::CATEGORIES_NOT_SET},
        {"RecordingStatus reads STOP", recording.status() == pb::STOP},
        {"QZone3D without geometry, type POLYGON",
         !zone.has_polygon_3d() && zone.zone().type() == pb::POLYGON},
        {"ZoneEvent reads CREATED_ZONE", event.zone_action() == pb::ZoneState::CREATED_ZONE},
        {"RemoveZoneRequest reads EVENT", remove.zone_class() == pb::EVENT},
        {"SensorState CONNECTED, UNSPECIFIED",
         sensor.connection() == pb::SensorState::CONNECTED &&
             sensor.sensor_type() == pb::SensorState::UNSPECIFIED},
        {"SensorState without device part",
         sensor.SensorSpecific_case() == pb::SensorState::SENSORSPECIFIC_NOT_SET},
    };
    // EXPECT goes on after a failure, so one run names each default that does not hold.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds) << c.what;
    }
}

} // namespace
