#pragma once

#include <string>
#include <vector>

namespace korvanta {
namespace json {

/// One JSON command as it travels: {"group": group, "command": {"id": id,
/// "params": {...}}}. `defaultReply` is the answer a server gives when it has
/// nothing more to say, shaped like what the command's callers read.
struct JsonCommandSpec
{
    const char* group;
    const char* id;
    const char* defaultReply;
};

/// Every JSON command of the client, written once: the builders take their
/// group and id from here, and a server routes on the same entries.
/// Immutable; safe from every thread.
class JsonCommandCatalogue
{
public:
    static constexpr const char* ptzGroup = "PTZCamera";
    static constexpr const char* rulesGroup = "Rules";
    static constexpr const char* counterLineGroup = "COUNTERLINE";
    static constexpr const char* credentialsGroup = "LidarSecureVaultManager";
    static constexpr const char* simplifiedSettingsGroup = "SimplifiedSettings";

    static constexpr const char* okReply = "{\"reply\":\"OK\"}";
    static constexpr const char* listReply = "{\"reply\":\"OK\",\"result\":[]}";
    static constexpr const char* objectReply = "{\"reply\":\"OK\",\"result\":{}}";

    // PTZ cameras.
    static constexpr JsonCommandSpec addCamera{ptzGroup, "addCamera", okReply};
    static constexpr JsonCommandSpec editCamera{ptzGroup, "editCamera", okReply};
    static constexpr JsonCommandSpec removeCamera{ptzGroup, "removeCamera", okReply};
    static constexpr JsonCommandSpec getCameras{ptzGroup, "getCameras", listReply};
    static constexpr JsonCommandSpec getCameraModels{ptzGroup, "getCameraModels", objectReply};
    static constexpr JsonCommandSpec pointCamera{ptzGroup, "PointCamera", okReply};
    static constexpr JsonCommandSpec absoluteMoveCamera{ptzGroup, "absoluteMoveCamera", okReply};
    static constexpr JsonCommandSpec relativeMoveCamera{ptzGroup, "relativeMoveCamera", okReply};
    static constexpr JsonCommandSpec gotoCameraHomePos{ptzGroup, "gotoCameraHomePos", okReply};
    static constexpr JsonCommandSpec setCameraHomePos{ptzGroup, "setCameraHomePos", okReply};
    static constexpr JsonCommandSpec setCameraFollowObject{ptzGroup, "SetCameraFollowObject",
                                                           okReply};
    static constexpr JsonCommandSpec getCameraFollowObject{ptzGroup, "getCameraFollowObject",
                                                           objectReply};
    static constexpr JsonCommandSpec getPTZControlEnabled{
        ptzGroup, "getPTZControlEnabled", "{\"reply\":\"OK\",\"result\":{\"enabled\":false}}"};
    static constexpr JsonCommandSpec setPTZControlEnabled{ptzGroup, "setPTZControlEnabled",
                                                          okReply};
    static constexpr JsonCommandSpec addCameraCalibration{ptzGroup, "addCameraCalibration",
                                                          okReply};

    // Rules and tracking parameters.
    static constexpr JsonCommandSpec addRule{rulesGroup, "addRule", okReply};
    static constexpr JsonCommandSpec editRule{rulesGroup, "editRule", okReply};
    static constexpr JsonCommandSpec removeRule{rulesGroup, "removeRule", okReply};
    static constexpr JsonCommandSpec getRules{rulesGroup, "getRules", listReply};
    static constexpr JsonCommandSpec getObjectStitchingParams{
        rulesGroup, "GetObjectStitchingParams", objectReply};
    static constexpr JsonCommandSpec editObjectStitchingParams{
        rulesGroup, "EditObjectStitchingParams", okReply};
    static constexpr JsonCommandSpec getCameraTiming{rulesGroup, "GetCameraTiming", objectReply};
    static constexpr JsonCommandSpec editCameraTiming{rulesGroup, "EditCameraTiming", okReply};

    // Counter lines.
    static constexpr JsonCommandSpec addCounterLine{counterLineGroup, "addCounterLine", okReply};
    static constexpr JsonCommandSpec editCounterLine{counterLineGroup, "editCounterLine", okReply};
    static constexpr JsonCommandSpec removeCounterLine{counterLineGroup, "removeCounterLine",
                                                       okReply};
    static constexpr JsonCommandSpec getCounterLines{counterLineGroup, "getCounterLines",
                                                     listReply};
    static constexpr JsonCommandSpec getCounterLinesEnabled{
        counterLineGroup, "getCounterLinesEnabled",
        "{\"reply\":\"OK\",\"counterLinesEnabled\":true}"};
    static constexpr JsonCommandSpec setCounterLinesEnabled{counterLineGroup,
                                                            "setCounterLinesEnabled", okReply};

    // Sensor credentials, served by the server's credential vault.
    static constexpr JsonCommandSpec setSensorCredentials{credentialsGroup, "SetSensorCredentials",
                                                          okReply};
    static constexpr JsonCommandSpec removeSensorCredentials{credentialsGroup,
                                                             "RemoveSensorCredentials", okReply};
    /// "result": the secured hosts joined by commas (none by default).
    static constexpr JsonCommandSpec getSensorsSecured{credentialsGroup, "GetSensorsSecured",
                                                       "{\"reply\":\"OK\",\"result\":\"\"}"};

    // Simplified sensor settings.
    static constexpr JsonCommandSpec getSimplifiedSettings{simplifiedSettingsGroup,
                                                           "getSimplifiedSettings", objectReply};

    /// Every entry above, in the order listed.
    static const std::vector<JsonCommandSpec>& all();
    /// The entry of a command id, or null for an id the catalogue lacks.
    static const JsonCommandSpec* find(const std::string& id);
};

} // namespace json
} // namespace korvanta
