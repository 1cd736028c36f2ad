/*
 * Collects the command specs of JsonCommandCatalogue in one list and looks them up by id. find()
 * searches only what all() returns, so a new command must also be entered in that list to be
 * found.
 */
#include "grpc_client/JsonCommandCatalogue.h"

namespace korvanta {
namespace json {

const std::vector<JsonCommandSpec>& JsonCommandCatalogue::all()
{
    using C = JsonCommandCatalogue;
    // Built once on the first call, even when several threads arrive together. The list is const,
    // so references and pointers into it stay valid until the program exits.
    static const std::vector<JsonCommandSpec> entries{
        C::addCamera,
        C::editCamera,
        C::removeCamera,
        C::getCameras,
        C::getCameraModels,
        C::pointCamera,
        C::absoluteMoveCamera,
        C::relativeMoveCamera,
        C::gotoCameraHomePos,
        C::setCameraHomePos,
        C::setCameraFollowObject,
        C::getCameraFollowObject,
        C::getPTZControlEnabled,
        C::setPTZControlEnabled,
        C::addCameraCalibration,
        C::addRule,
        C::editRule,
        C::removeRule,
        C::getRules,
        C::getObjectStitchingParams,
        C::editObjectStitchingParams,
        C::getCameraTiming,
        C::editCameraTiming,
        C::addCounterLine,
        C::editCounterLine,
        C::removeCounterLine,
        C::getCounterLines,
        C::getCounterLinesEnabled,
        C::setCounterLinesEnabled,
        C::setSensorCredentials,
        C::removeSensorCredentials,
        C::getSensorsSecured,
        C::getSimplifiedSettings,
    };
    return entries;
}

const JsonCommandSpec* JsonCommandCatalogue::find(const std::string& id)
{
    // The first match wins if two entries share an id; an unknown id gives nullptr.
    for (const auto& entry : all()) {
        if (id == entry.id) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace json
} // namespace korvanta
