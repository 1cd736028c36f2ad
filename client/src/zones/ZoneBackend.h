#pragma once

#include <QObject>
#include <QPointer>

namespace korvanta::tavrix {
class TavrixClient;
}

namespace tavrix_ui {

// Placeholder of the zone editing backend (QML singleton "Zone"): the zone
// kinds, the client connection and the two requests of the server context
// (refetching the zone lists, asking the violation switch). It holds no
// zone. The zone editing subsystem replaces this class in place.
//
// GUI thread only.
class ZoneBackend : public QObject
{
    Q_OBJECT

public:
    enum Type : int { EVENT = 0, EXCLUSION = 1, INCLUSION = 2, FOV = 3 };
    Q_ENUM(Type)

    // The process-wide backend, created on first use without a parent.
    static ZoneBackend* instance();

    // Every listener of zone deliveries forgets its zones: the client's three
    // delivery signals are emitted with empty maps.
    Q_INVOKABLE void clearAllZones();
    // Clears, and when requestZones asks the client for the exclusion,
    // inclusion and event zones again, in this order.
    Q_INVOKABLE void updateZonesFromSensorLocation(bool requestZones = true);
    // Asks the client for the event-zone violation switch.
    Q_INVOKABLE void requestZoneViolationEnabledState();

Q_SIGNALS:
    void zoneViolationEnabledChanged(bool enabled);

private:
    ZoneBackend();

    // Follows the current command client; connections made to an earlier one stay.
    void connectToClient();

    QPointer<korvanta::tavrix::TavrixClient> client_;
    bool zoneViolationsEnabled_ = false;
};

} // namespace tavrix_ui
