#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <string>

namespace korvanta {
namespace filter {
namespace detection {
class Zone3dTavrix;
}
} // namespace filter
} // namespace korvanta

class TavrixRootEntity;

namespace korvanta {
namespace tavrix {
class TavrixClient;
}
} // namespace korvanta

namespace tavrix_ui {

// The zone editing backend (QML singleton "Zone"): the attributes of the zone
// being edited, shared between the zone screens and the 3-D polygon editor,
// and the set of taken zone names.
//
// Built so far: what the polygon editor and the scene root use (attributes,
// defaults, current zone, names, height clamping, the list signals, the root
// registration), the relay of the command client's zone pushes to the
// scene root's editor and the server context's requests (clearing and
// refetching the zone lists, asking the violation switch). Still a placeholder: the zone lists, the
// previews and updates of list entries, the other client connections and the server-side zone
// switches, which the zone editing subsystem adds in this class.
//
// GUI thread only.
class ZoneBackend : public QObject, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(QString uuid READ uuid NOTIFY uuidChanged)
    Q_PROPERTY(float zMin READ zMin WRITE setZMin NOTIFY zMinChanged)
    Q_PROPERTY(float zMax READ zMax WRITE setZMax NOTIFY zMaxChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QStringList associatedSensors READ associatedSensors WRITE setAssociatedSensors
                   NOTIFY associatedSensorsChanged)

public:
    enum Type : int { EVENT = 0, EXCLUSION = 1, INCLUSION = 2, FOV = 3 };
    Q_ENUM(Type)

    using ZonePtr = std::shared_ptr<korvanta::filter::detection::Zone3dTavrix>;

    // The process-wide backend, created on first use without a parent and
    // initialised with setDefaults(EVENT).
    static ZoneBackend* instance();

    // The scene root whose editor takes the zone operations; cleared when it is
    // destroyed.
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

    // Every listener of zone deliveries forgets its zones: the client's three
    // delivery signals are emitted with empty maps.
    Q_INVOKABLE void clearAllZones();
    // Clears, and when requestZones asks the client for the exclusion,
    // inclusion and event zones again, in this order.
    Q_INVOKABLE void updateZonesFromSensorLocation(bool requestZones = true);
    // Asks the client for the event-zone violation switch.
    Q_INVOKABLE void requestZoneViolationEnabledState();
    bool zoneViolationsEnabled() const { return zoneViolationsEnabled_; }

    // Connects the command client constructed last (when it changed): its
    // zone pushes (created, updated, removed) go to the scene root's editor,
    // its violation-switch answers to zoneViolationEnabledChanged.
    // Connections made to an earlier client stay.
    void connectToClient();

    // Type := type; name, zMin, zMax (the default zone display height),
    // enabled and sensors reset, each with its change signal.
    Q_INVOKABLE void setDefaults(tavrix_ui::ZoneBackend::Type type);
    // Makes zone the edited zone and loads its attributes (nothing but the
    // type for a null zone).
    void setCurrentZone(Type type, const ZonePtr& zone);
    ZonePtr currentZone() const { return currentZone_; }

    Type zoneType() const { return type_; }
    void setZoneType(Type type) { type_ = type; }

    QString uuid() const { return uuid_; }
    float zMin() const { return zMin_; }
    float zMax() const { return zMax_; }
    QString name() const { return name_; }
    std::string nameStdString() const { return name_.toStdString(); }
    bool enabled() const { return enabled_; }
    QStringList associatedSensors() const { return associatedSensors_; }

    // Plain writes: no signal.
    void setZMin(float value) { zMin_ = value; }
    void setZMax(float value) { zMax_ = value; }
    void setEnabled(bool value) { enabled_ = value; }
    void setAssociatedSensors(const QStringList& value) { associatedSensors_ = value; }

    // Ignored when equal to the current name; otherwise the name is taken
    // and nameChanged emitted. Taken names are not refused here: the editor
    // writes a selected zone's own (taken) name, the screens check
    // isUniqueName before they preview one.
    void setName(const QString& name);

    // Reserves and takes the first free default name of the current type.
    Q_INVOKABLE void makeDefaultName();
    Q_INVOKABLE bool isUniqueName(const QString& name) const;
    void addZoneName(const QString& name);
    // Returns how many names were removed (0 or 1).
    int removeZoneName(const QString& name);
    const std::set<QString>& zoneNames() const { return zoneNames_; }

    // Limits zMin and zMax to [-100, 100], with a warning per changed value.
    void clampZoneHeights(const ZonePtr& zone);

Q_SIGNALS:
    void zoneTypeSelected(tavrix_ui::ZoneBackend::Type zoneType);
    void zMinChanged(float zmin);
    void zMaxChanged(float zmax);
    void nameChanged(QString name);
    void enabledChanged(bool enabled);
    void associatedSensorsChanged(QStringList associatedSensors);
    void eventZoneListChanged();
    void exclusionZoneListChanged();
    void inclusionZoneListChanged();
    void uuidChanged(QString uuid);
    void exclusionZoneListServerUpdated();
    void inclusionZoneListServerUpdated();
    void eventZoneListServerUpdated();
    void zoneViolationEnabledChanged(bool enabled);

private:
    ZoneBackend();

    QPointer<korvanta::tavrix::TavrixClient> client_;
    bool zoneViolationsEnabled_ = false;
    ZonePtr currentZone_;
    Type type_ = EVENT;
    QString name_;
    float zMin_ = 0.0f;
    float zMax_ = 4.0f;
    bool enabled_ = false;
    QString uuid_;
    QStringList associatedSensors_;
    std::set<QString> zoneNames_;
    QString lastDefaultName_;
};

} // namespace tavrix_ui
