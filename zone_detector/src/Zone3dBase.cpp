/*
 * Extends a flat footprint into a volume by adding a height band from zMin to zMax, both ends
 * included. Queries combine a height test with a question to the footprint, and answer false when
 * there is no footprint. The zone's name is kept in the footprint, so a zone without one has an
 * empty name. Loading picks the footprint class from the "shape" text, and the chosen class reads
 * its own geometry.
 */
#include "zone_detector/Zone3dBase.h"

#include <cctype>

#include <logging_manager/LoggingManager.h>
#include <settings_manager/SettingsManager.h>

#include "zone_detector/Polygon.h"
#include "zone_detector/Rectangle.h"
#include "zone_detector/Sector.h"

namespace korvanta {
namespace filter {
namespace detection {

// load() repeats the band 0 to 20 as literals, so a changed default has to be changed there too.
const float Zone3dBase::DEFAULT_Z_MIN = 0.0f;
const float Zone3dBase::DEFAULT_Z_MAX = 20.0f;

namespace {

bool inBand(double value, double low, double high) { return low <= value && value <= high; }

} // namespace

Zone3dBase::Zone3dBase(std::shared_ptr<Zone> footprint, double zMin, double zMax)
    : Zone3dBase("Zone3dBase", std::move(footprint), zMin, zMax)
{
}

Zone3dBase::Zone3dBase(const std::string& loggerName, std::shared_ptr<Zone> footprint, double zMin,
                       double zMax)
    : LoggedComponent(loggerName), footprint_(std::move(footprint)), zMin(zMin), zMax(zMax)
{
}

Zone3dBase::~Zone3dBase() = default;

// A null pointer is ignored and the present footprint stays.
void Zone3dBase::setZone2d(std::shared_ptr<Zone> footprint)
{
    if (footprint) {
        footprint_ = std::move(footprint);
    }
}

std::string Zone3dBase::getName() const { return footprint_ ? footprint_->name() : std::string(); }

// Renames the shared footprint itself, so other holders of that object see the new name. Without a
// footprint the call has no effect.
void Zone3dBase::setName(const std::string& name)
{
    if (footprint_) {
        footprint_->setName(name);
    }
}

bool Zone3dBase::within(double x, double y, double z) const
{
    return inBand(z, zMin, zMax) && footprint_ && footprint_->within(Point(x, y));
}

bool Zone3dBase::within(BoostPolygon polygon, float low, float high) const
{
    // Both ends inside the band put the whole height span inside it.
    return inBand(low, zMin, zMax) && inBand(high, zMin, zMax) && footprint_ &&
           footprint_->within(polygon);
}

bool Zone3dBase::overlaps(BoostPolygon polygon, float low, float high) const
{
    // The heights are judged as in within(); only the footprint question differs.
    return inBand(low, zMin, zMax) && inBand(high, zMin, zMax) && footprint_ &&
           footprint_->overlaps(polygon);
}

bool Zone3dBase::intersects(BoostPolygon polygon, float low, float high) const
{
    const double lowD = low;
    const double highD = high;
    // Here the height spans need only touch: a body from 1.5 to 3 meets a band from 0 to 2,
    // although within() would refuse it.
    return zMax >= lowD && highD >= zMin && footprint_ && footprint_->intersects(polygon);
}

void Zone3dBase::loadFootprint(korvanta::SettingsManager& settings, const std::string& name)
{
    std::string shape = settings.get<std::string>("shape");
    // Lower case on this side lets a file say "Rectangle" or "RECTANGLE", as the TYPE_NAME
    // constants are compared exactly.
    for (char& c : shape) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (shape == Polygon::TYPE_NAME) {
        footprint_ = std::make_shared<Polygon>(name, settings);
    } else if (shape == Sector::TYPE_NAME) {
        footprint_ = std::make_shared<Sector>(name, settings);
    } else if (shape == Rectangle::TYPE_NAME) {
        footprint_ = std::make_shared<Rectangle>(name, settings);
    } else {
        // An unknown shape is only logged. The footprint stays as it was, which is null for a
        // newly created zone.
        getLogger().warnStream() << "Cannot load zone with invalid shape '" << shape << "'";
    }
}

void Zone3dBase::load(korvanta::SettingsManager& settings)
{
    const std::string name = settings.get<std::string>("name");
    loadFootprint(settings, name);
    zMin = settings.get<double>("zMin", 0.0);
    zMax = settings.get<double>("zMax", 20.0);
}

void Zone3dBase::save(korvanta::SettingsManager& settings) const
{
    if (!footprint_) {
        return;
    }
    // The footprint then writes "shape" at this same level, where loadFootprint() looks for it.
    settings.set<std::string>("name", footprint_->name());
    footprint_->save(settings);
    settings.set<float>("zMin", static_cast<float>(zMin));
    settings.set<float>("zMax", static_cast<float>(zMax));
}

} // namespace detection
} // namespace filter
} // namespace korvanta
