#include "zones/ZoneBackend.h"

#include "tavrix_client/TavrixClient.h"

namespace tavrix_ui {

using korvanta::tavrix::TavrixClient;

ZoneBackend* ZoneBackend::instance()
{
    static ZoneBackend* const backend = new ZoneBackend();
    return backend;
}

ZoneBackend::ZoneBackend() = default;

void ZoneBackend::connectToClient()
{
    TavrixClient* current = TavrixClient::getInstance();
    if (current == client_.data())
        return;
    client_ = current;
    if (!current)
        return;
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

} // namespace tavrix_ui
