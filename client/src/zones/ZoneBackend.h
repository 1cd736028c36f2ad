#pragma once

#include <QObject>

namespace tavrix_ui {

// Placeholder of the zone editing backend (QML singleton "Zone"): only the
// zone kinds and clearAllZones, which the main form calls. It holds no zone.
// The zone editing subsystem replaces this class in place.
class ZoneBackend : public QObject
{
    Q_OBJECT

public:
    enum Type : int { EVENT = 0, EXCLUSION = 1, INCLUSION = 2, FOV = 3 };
    Q_ENUM(Type)

    // The process-wide backend, created on first use without a parent.
    static ZoneBackend* instance();

    Q_INVOKABLE void clearAllZones();

private:
    ZoneBackend();
};

} // namespace tavrix_ui
