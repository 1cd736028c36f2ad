#include "zones/ZoneBackend.h"

#include "scene/TavrixRootEntity.h"
#include "settings/TavrixVisualizerSettings.h"
#include "tavrix_client/TavrixClient.h"

#include <logging_manager/LoggingManager.h>
#include <zone_detector/Zone3dTavrix.h>

namespace tavrix_ui {

using korvanta::tavrix::TavrixClient;

namespace {
TavrixRootEntity* g_rootEntity = nullptr;

// One bound of the height band: returns the clamped value and logs when it
// changed.
double clampBound(const LoggedComponent& owner, const std::string& zoneName, const char* field,
                  double value)
{
    const double limit = value < -100.0 ? -100.0 : (value > 100.0 ? 100.0 : value);
    if (limit != value) {
        owner.getLogger().warnStream() << zoneName << " has out of range " << field
                                       << " value, converting it to " << int(limit);
    }
    return limit;
}
} // namespace

ZoneBackend* ZoneBackend::instance()
{
    static ZoneBackend* const backend = [] {
        auto* created = new ZoneBackend();
        created->setDefaults(EVENT);
        return created;
    }();
    return backend;
}

ZoneBackend::ZoneBackend()
{
    qRegisterMetaType<Type>();
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("ZoneBackend"));
}

void ZoneBackend::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* ZoneBackend::rootEntity() { return g_rootEntity; }

void ZoneBackend::connectToClient()
{
    using korvanta::tavrix::ProtobufZone3D;
    TavrixClient* current = TavrixClient::getInstance();
    if (current == client_.data())
        return;
    client_ = current;
    if (!current)
        return;
    // The root is looked up on delivery: it may be built after the client.
    const auto show = [](int type, const ProtobufZone3D& zone) {
        if (g_rootEntity) {
            g_rootEntity->showDeliveredZone(type, zone);
        }
    };
    connect(current, &TavrixClient::zoneCreated, this, show);
    connect(current, &TavrixClient::zoneUpdated, this, show);
    connect(current, &TavrixClient::zoneRemoved, this, [](int type, const QString& uuid) {
        if (g_rootEntity) {
            g_rootEntity->removeZoneShape(type, uuid);
        }
    });
    connect(current, &TavrixClient::zoneViolationEnabledChanged, this, [this](bool enabled) {
        zoneViolationsEnabled_ = enabled;
        Q_EMIT zoneViolationEnabledChanged(enabled);
    });
    connect(current, &TavrixClient::zoneViolationEnabledStateDelivered, this,
            [this](bool success, bool on) {
                if (!success)
                    return;
                zoneViolationsEnabled_ = on;
                Q_EMIT zoneViolationEnabledChanged(on);
            });
}

void ZoneBackend::clearAllZones()
{
    connectToClient();
    if (!client_)
        return;
    Q_EMIT client_->eventZonesDelivered({});
    Q_EMIT client_->exclusionZonesDelivered({});
    Q_EMIT client_->inclusionZonesDelivered({});
}

void ZoneBackend::updateZonesFromSensorLocation(bool requestZones)
{
    connectToClient();
    clearAllZones();
    if (requestZones && client_) {
        Q_EMIT client_->requestExclusionZones();
        Q_EMIT client_->requestInclusionZones();
        Q_EMIT client_->requestEventZones();
    }
}

void ZoneBackend::requestZoneViolationEnabledState()
{
    connectToClient();
    if (client_)
        client_->requestEventZoneViolationEnabledState();
}

void ZoneBackend::setDefaults(Type type)
{
    type_ = type;
    name_.clear();
    Q_EMIT nameChanged(name_);
    zMin_ = 0.0f;
    Q_EMIT zMinChanged(zMin_);
    zMax_ = korvanta::TavrixVisualizerSettings::getInstance()->getDefaultZoneDisplayHeight();
    Q_EMIT zMaxChanged(zMax_);
    enabled_ = false;
    Q_EMIT enabledChanged(enabled_);
    associatedSensors_.clear();
    Q_EMIT associatedSensorsChanged(associatedSensors_);
}

void ZoneBackend::setCurrentZone(Type type, const ZonePtr& zone)
{
    type_ = type;
    currentZone_ = zone;
    Q_EMIT zoneTypeSelected(type);
    if (!zone) {
        return;
    }
    setName(QString::fromStdString(zone->getName()));
    enabled_ = zone->enabled();
    associatedSensors_.clear();
    for (const std::string& sensor : zone->getSpecificSensors()) {
        associatedSensors_.append(QString::fromStdString(sensor));
    }
    zMin_ = static_cast<float>(zone->zMin);
    Q_EMIT zMinChanged(zMin_);
    zMax_ = static_cast<float>(zone->zMax);
    Q_EMIT zMaxChanged(zMax_);
}

void ZoneBackend::setName(const QString& name)
{
    if (name == name_) {
        return;
    }
    name_ = name;
    Q_EMIT nameChanged(name_);
}

void ZoneBackend::makeDefaultName()
{
    const char* prefix = type_ == EVENT       ? "EVENT ZONE "
                         : type_ == EXCLUSION ? "EXCLUSION ZONE "
                                              : "INCLUSION ZONE ";
    std::size_t n = zoneNames_.size();
    QString candidate = QLatin1String(prefix) + QString::number(n);
    while (zoneNames_.count(candidate)) {
        candidate = QLatin1String(prefix) + QString::number(++n);
    }
    zoneNames_.insert(candidate);
    lastDefaultName_ = candidate;
    name_ = candidate;
    Q_EMIT nameChanged(name_);
}

bool ZoneBackend::isUniqueName(const QString& name) const { return zoneNames_.count(name) == 0; }

void ZoneBackend::addZoneName(const QString& name) { zoneNames_.insert(name); }

int ZoneBackend::removeZoneName(const QString& name)
{
    return static_cast<int>(zoneNames_.erase(name));
}

void ZoneBackend::clampZoneHeights(const ZonePtr& zone)
{
    if (!zone) {
        return;
    }
    const std::string name = zone->getName();
    zone->zMin = clampBound(*this, name, "zMin", zone->zMin);
    zone->zMax = clampBound(*this, name, "zMax", zone->zMax);
}

} // namespace tavrix_ui
