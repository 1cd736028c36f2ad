/*
 * Makes a scene root when the first zone is added, puts triangular event zones in it, and emits
 * the zone backend's list signal after each change so that listeners read the list again.
 */
#include "EventZoneScene.h"

#include "scene/TavrixRootEntity.h"
#include "zones/ZoneBackend.h"

#include "../scene/SceneObjects.h"

#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/string_generator.hpp>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using tavrix_ui::ZoneBackend;

EventZoneScene::EventZoneScene(QObject* parent) : QObject(parent) {}

EventZoneScene::~EventZoneScene() = default;

void EventZoneScene::addEventZone(const QString& name, const QString& uuid)
{
    if (!root_) {
        root_ = std::make_unique<TavrixRootEntity>();
        scene_test::addSceneObjects(root_.get());
    }
    auto footprint = std::make_shared<Polygon>(
        name.toStdString(), std::vector<Point>{Point(0, 0), Point(4, 0), Point(4, 4)});
    // The generator throws on text that is not a UUID, so uuid must be well formed.
    auto zone = std::make_shared<Zone3dTavrix>(
        footprint, 0.0, 2.5, boost::uuids::string_generator()(uuid.toStdString()));
    root_->createZoneShape(zone, ZoneBackend::EVENT, true, false);
    Q_EMIT ZoneBackend::instance()->eventZoneListChanged();
}

void EventZoneScene::clear()
{
    // The root goes before the signal, so a listener reading at once finds its zones gone.
    root_.reset();
    Q_EMIT ZoneBackend::instance()->eventZoneListChanged();
}
