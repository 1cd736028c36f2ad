#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <boost/uuid/uuid.hpp>

#include <map>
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
// the set of taken zone names, the three zone lists (rebuilt from the scene
// root's zone shapes on every read) and the server's zone switches, relayed
// between the command client and the screens.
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
    Q_PROPERTY(bool zoneViolationsEnabled READ zoneViolationsEnabled WRITE setZoneViolationsEnabled
                   NOTIFY zoneViolationEnabledChanged)
    Q_PROPERTY(bool zonesLogToFileEnabled READ zonesLogToFileEnabled WRITE setZonesLogToFileEnabled
                   NOTIFY zonesLogToFileEnabledChanged)
    Q_PROPERTY(QVariantList eventZoneList READ eventZoneList NOTIFY eventZoneListChanged)
    Q_PROPERTY(
        QVariantList exclusionZoneList READ exclusionZoneList NOTIFY exclusionZoneListChanged)
    Q_PROPERTY(
        QVariantList inclusionZoneList READ inclusionZoneList NOTIFY inclusionZoneListChanged)
    Q_PROPERTY(QString currentEdit READ currentEdit WRITE setCurrentEdit NOTIFY currentEditChanged)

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

    // Connects the command client constructed last (when it changed): its
    // zone pushes (created, updated, removed) go to the scene root's editor,
    // its switch answers to the backend's properties and signals.
    // Connections made to an earlier client stay.
    void connectToClient();

    // Type := type; name, zMin, zMax (the default zone display height),
    // enabled and sensors reset, each with its change signal.
    Q_INVOKABLE void setDefaults(tavrix_ui::ZoneBackend::Type type = EVENT);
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
    // Unique as above, or the name the zone of uuid holds itself (a rename
    // of it previewed before its row was rebuilt).
    Q_INVOKABLE bool isUniqueNameFor(const QString& uuid, const QString& name) const;
    void addZoneName(const QString& name);
    // Returns how many names were removed (0 or 1).
    int removeZoneName(const QString& name);
    const std::set<QString>& zoneNames() const { return zoneNames_; }

    // Limits zMin and zMax to [-100, 100], with a warning per changed value.
    void clampZoneHeights(const ZonePtr& zone);

    // Looks uuid up in the event, exclusion and inclusion lists, in this
    // order, and selects the first entry found.
    Q_INVOKABLE void selectZoneUUID(const QString& uuid);
    // Loads a zone entry into the edited-zone attributes (no signals) and
    // writes it into the editor's selected zone.
    Q_INVOKABLE void selectZoneItem(const QVariantMap& vmap);
    // Applies an edit of a list entry and has the editor send it; an uuid in
    // no list opens a new zone.
    Q_INVOKABLE void updateZoneItem(tavrix_ui::ZoneBackend::Type type, const QString& uuid,
                                    const QVariantMap& vmap);
    // Changes the zone in the 3-D view only; nothing is sent. Its values from
    // before the first preview, the server's, are kept until forgetPreview.
    Q_INVOKABLE void previewZoneEdited(tavrix_ui::ZoneBackend::Type type, const QString& uuid,
                                       const QVariantMap& vmap);
    // Deletes a zone (only cancels while the editor has a zone open).
    Q_INVOKABLE void deleteZoneItem(tavrix_ui::ZoneBackend::Type type, const QString& uuid);

    // The server's zone switches: each request and set first connects to the
    // current client and does nothing without one.
    Q_INVOKABLE void requestZoneViolationEnabledState();
    Q_INVOKABLE void setEventZoneViolationEnabledState(bool enabled);
    Q_INVOKABLE void requestZonesLogToFileEnabledStatus();
    Q_INVOKABLE void setZonesLogToFileEnabledStatus(bool enabled);
    Q_INVOKABLE void requestZonesEnabledStatus(uint zoneType);
    Q_INVOKABLE void setZonesEnabledStatus(uint zoneType, bool on);

    // Clears the root's zone shapes, has every listener of deliveries forget
    // its zones (the client's three delivery signals with empty maps) and
    // empties currentEdit. The zones go with the server's connection:
    // nothing of them is shown again.
    Q_INVOKABLE void clearAllZones();
    // True while the lists are emptied to be read again
    // (updateZonesFromSensorLocation, readServerZones): their zones are not
    // gone from the server. False when they go with its connection.
    Q_INVOKABLE bool clearingZones() const { return clearing_; }
    // Forgets the taken names, clears, and when requestZones asks the client
    // for the exclusion, inclusion and event zones again, in this order. A
    // list that cannot be read shows again the zones of its kind as they
    // were before (the server's values, not previews), less those the
    // server has removed or sent anew since.
    Q_INVOKABLE void updateZonesFromSensorLocation(bool requestZones = true);
    // The same with the lists read at once, also while the server does not
    // capture (it keeps its zones then).
    void readServerZones();
    // The server's list of a kind has come, or the lists went with its
    // connection (the root forgot its zones): what was shown before a read
    // is no longer shown again; the kind's ...ListServerUpdated signal.
    void serverListDelivered(Type type);

    bool zoneViolationsEnabled() const { return zoneViolationsEnabled_; }
    bool zonesLogToFileEnabled() const { return zonesLogToFileEnabled_; }
    // Plain writes: no signal, nothing sent.
    void setZoneViolationsEnabled(bool value) { zoneViolationsEnabled_ = value; }
    void setZonesLogToFileEnabled(bool value) { zonesLogToFileEnabled_ = value; }

    // A zone entry of a list with the values its zone had before its
    // previewed edits: the server's, or what was last sent of it. An entry
    // without previewed edits comes back as it is.
    Q_INVOKABLE QVariantMap serverEntry(const QVariantMap& entry) const;
    // The zone's values are the server's again, or what was sent of it. The
    // polygon editor calls it when it sends a zone and when the server's
    // zone replaces or removes the one shown.
    void forgetPreview(const boost::uuids::uuid& id);

    // Rebuilt from the registered root's zone shapes on every read; empty
    // without a root.
    QVariantList eventZoneList();
    QVariantList exclusionZoneList();
    QVariantList inclusionZoneList();

    QString currentEdit() const { return currentEdit_; }
    // The uuid of the zone row with pending edits, which blocks the other
    // rows and the add buttons while it is set. A change is stored and
    // signalled; a change to the empty text first rebuilds the shape of the
    // zone being left.
    void setCurrentEdit(const QString& uuid);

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
    void zoneViolationEnabledChanged(bool on);
    void zonesLogToFileEnabledChanged(bool on);
    void zonesEnabled(uint zoneType, bool on);
    void currentEditChanged(QString currentZoneUuid);
    void exclusionZoneListServerUpdated();
    void inclusionZoneListServerUpdated();
    void eventZoneListServerUpdated();

private:
    ZoneBackend();

    QVariantList buildZoneList(Type type);
    QVariantList& storedList(Type type);
    // Index of the first entry of list whose "uuid" is uuid; -1 when none.
    static int findZoneEntry(const QVariantList& list, const QString& uuid);
    // Rebuilds the shape of the zone with that uuid text in the root, of the
    // shape's own type (the zone's name is taken again).
    void rebuildZoneShape(const QString& uuid);
    // Clears the lists to read them again (when reading): each kind keeps
    // what it showed before, with what an earlier read still awaited kept.
    void clearForRead(bool reading);
    // Copies of the zones of a kind the root shows, each with the server's
    // values (a preview undone); without the zone being drawn.
    std::map<boost::uuids::uuid, ZonePtr> serverZonesShown(Type type) const;
    // A kind's list was not read: its zones kept from before the read that
    // the root does not show (a push brought none of them since) come back
    // as a list delivered.
    void showAgainUnread(int type);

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
    QString currentEdit_;
    bool zonesLogToFileEnabled_ = false;
    bool clearing_ = false;
    QVariantList eventZoneList_;
    QVariantList exclusionZoneList_;
    QVariantList inclusionZoneList_;
    // The entry of each zone with a previewed edit as it was before its first
    // preview, by zone.
    std::map<boost::uuids::uuid, QVariantMap> previewedFrom_;
    // By kind, the zones shown before a read of its list cleared them, until
    // the list comes, fails, or the lists go with the server's connection.
    std::map<int, std::map<boost::uuids::uuid, ZonePtr>> shownBeforeRead_;
};

} // namespace tavrix_ui
