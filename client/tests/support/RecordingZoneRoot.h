#pragma once

#include "scene/TavrixRootEntity.h"

#include "../scene/SceneObjects.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/string_generator.hpp>

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A real scene root that takes the zone commands instead of handing them to
// a command client, with the layers and camera the view would declare.
class RecordingZoneRoot : public TavrixRootEntity
{
public:
    std::vector<std::pair<bool, korvanta::tavrix::protobuf::QZone3D>> sent;
    std::vector<std::pair<int, QString>> removed;

    RecordingZoneRoot() { scene_test::addSceneObjects(this); }

    // A 4 m square zone, enabled, with the height band 0.5 to 3.
    static std::shared_ptr<korvanta::filter::detection::Zone3dTavrix>
    makeZone(const std::string& name, const std::string& uuid)
    {
        using korvanta::filter::detection::Point;
        auto footprint = std::make_shared<korvanta::filter::detection::Polygon>(
            name, std::vector<Point>{Point(0, 0), Point(4, 0), Point(4, 4), Point(0, 4)});
        auto zone = std::make_shared<korvanta::filter::detection::Zone3dTavrix>(
            footprint, 0.5, 3.0, boost::uuids::string_generator()(uuid));
        zone->setEnabled(true);
        return zone;
    }

    // Shows a zone of type under uuid, as a delivered list would.
    std::shared_ptr<korvanta::filter::detection::Zone3dTavrix>
    add(int type, const std::string& name, const QString& uuid)
    {
        auto zone = makeZone(name, uuid.toStdString());
        createZoneShape(zone, type, true, false);
        return zone;
    }

protected:
    void sendZone(bool added, const korvanta::tavrix::protobuf::QZone3D& zone) override
    {
        sent.emplace_back(added, zone);
    }
    void sendZoneRemoval(int type, const QString& uuid) override
    {
        removed.emplace_back(type, uuid);
    }
};
