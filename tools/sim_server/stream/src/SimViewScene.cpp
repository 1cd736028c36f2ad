/*
 * Fills the options of a scene generator from the constants of the view site. Sensors that are not
 * PTZ cameras become lidars with a cloud each, and the site's objects become fixed trackables.
 * Options not set here keep the caller's values.
 */
#include "sim_stream/SimViewScene.h"

#include <sim_server/SimViewSite.h>

namespace tavrix_sim {

namespace view_site = korvanta::tavrix::sim::view_site;

void applyViewSite(SceneGenerator::Options& scene)
{
    // Both lists are emptied before filling, so applying the site twice doesn't double them.
    scene.lidars.clear();
    for (const view_site::Sensor& sensor : view_site::SENSORS) {
        if (!sensor.ptzCamera) {
            scene.lidars.push_back({sensor.name, sensor.x, sensor.y});
        }
    }
    // Counted after the cameras are left out, so the number matches the list.
    scene.sensors = static_cast<int>(scene.lidars.size());
    scene.rows = view_site::CLOUD_ROWS;
    scene.columns = view_site::CLOUD_COLUMNS;
    scene.minRange = view_site::CLOUD_MIN_RANGE;
    scene.maxRange = view_site::CLOUD_MAX_RANGE;
    scene.fixedObjects.clear();
    for (const view_site::Object& object : view_site::OBJECTS) {
        SimTrackable trackable;
        trackable.id = object.id;
        trackable.sensorId = view_site::SENSORS[0].name;
        trackable.classification = object.classification;
        // Half the height puts the centre above ground at z = 0: an object 1.8 high gets 0.9,
        // while its anchor keeps z = 0.
        const float z = object.height / 2;
        // position, velocity, acceleration, centroid, size, anchor, heading,
        // heading rate: standing still, facing along x.
        trackable.values = {object.x,
                            object.y,
                            z,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            object.x,
                            object.y,
                            z,
                            object.length,
                            object.width,
                            object.height,
                            object.x,
                            object.y,
                            0,
                            0,
                            0};
        scene.fixedObjects.push_back(trackable);
    }
    scene.objects = static_cast<int>(scene.fixedObjects.size());
}

} // namespace tavrix_sim
