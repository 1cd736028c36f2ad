/*
 * Holds the values of the zone being edited and passes zone operations between the screens, the
 * scene root's 3-D editor and the command client. The root's shapes are the source of the zone
 * lists: reading a list rebuilds it from them, and lookups by uuid search the list as last built.
 * Client pushes go to the root through connections that connectToClient makes once per client, so
 * the calls that need the client run it first. Edits go from a list entry into the fields, then
 * into the selected zone, and then the editor is told to apply them. Two side stores undo
 * temporary states: one keeps values from before a preview, the other the zones shown before a
 * list was read again.
 */
#include "zones/ZoneBackend.h"

#include "scene/TavrixRootEntity.h"
#include "settings/TavrixVisualizerSettings.h"
#include "tavrix_client/TavrixClient.h"

#include <logging_manager/LoggingManager.h>
#include <zone_detector/Zone3dTavrix.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace tavrix_ui {

using korvanta::filter::detection::Zone3dTavrix;
using korvanta::tavrix::TavrixClient;

namespace {
// Not owned, and null until a root registers, so each use below tests it first.
TavrixRootEntity* g_zoneRootEntity = nullptr;

// One bound of the height band: returns the clamped value and logs when it
// changed.
double clampBound(const LoggedComponent& owner, const std::string& zoneName, const char* field,
                  double value)
{
    // Both limits are allowed values: 100.0 passes unchanged and unlogged, while 150.0 becomes
    // 100.0 and -250.5 becomes -100.0, each with one warning.
    const double limit = value < -100.0 ? -100.0 : (value > 100.0 ? 100.0 : value);
    if (limit != value) {
        owner.getLogger().warnStream() << zoneName << " has out of range " << field
                                       << " value, converting it to " << int(limit);
    }
    return limit;
}
// Whether text names a uuid (the form the scene root parses).
bool isUuidText(const QString& text)
{
    // The generator reports malformed text by throwing, so the parsed value is dropped and only
    // the outcome counts. Callers test here first and can then parse the same text without a try
    // block.
    try {
        boost::uuids::string_generator()(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Keeps order and duplicates as they are in the list.
std::vector<std::string> toStdStrings(const QStringList& texts)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(texts.size()));
    for (const QString& text : texts) {
        out.push_back(text.toStdString());
    }
    return out;
}

// A zone list entry: the seven keys the screens read, the sensors in
// ascending order (the zone keeps them sorted).
QVariantMap zoneToMap(ZoneBackend::Type type, const boost::uuids::uuid& id,
                      const korvanta::filter::detection::Zone3dBase& zone)
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), int(type));
    map.insert(QStringLiteral("uuid"), QString::fromStdString(boost::uuids::to_string(id)));
    map.insert(QStringLiteral("name"), QString::fromStdString(zone.getName()));
    // Only a Zone3dTavrix carries the enabled flag and the sensors. Another zone class still gets
    // both keys, as false and an empty list, so a reader finds the same keys in every entry.
    const auto* tavrix = dynamic_cast<const Zone3dTavrix*>(&zone);
    map.insert(QStringLiteral("enabled"), tavrix ? tavrix->enabled() : false);
    map.insert(QStringLiteral("zMin"), zone.zMin);
    map.insert(QStringLiteral("zMax"), zone.zMax);
    QStringList sensors;
    if (tavrix) {
        for (const std::string& sensor : tavrix->getSpecificSensors()) {
            sensors.append(QString::fromStdString(sensor));
        }
    }
    map.insert(QStringLiteral("associatedSensors"), sensors);
    return map;
}

} // namespace

ZoneBackend* ZoneBackend::instance()
{
    // The static is initialised once, on the first call, and the object is not deleted. The
    // defaults are set here, before a caller can see the backend.
    static ZoneBackend* const backend = [] {
        auto* created = new ZoneBackend();
        created->setDefaults(EVENT);
        return created;
    }();
    return backend;
}

ZoneBackend::ZoneBackend()
{
    // Type is an argument of a signal, and Qt must know it at run time to carry it through queued
    // connections.
    qRegisterMetaType<Type>();
    setLogger(LoggingManager::getInstance().getLogger("TavrixClient").getSubLogger("ZoneBackend"));
}

void ZoneBackend::set_rootEntity(TavrixRootEntity* root) { g_zoneRootEntity = root; }

TavrixRootEntity* ZoneBackend::rootEntity() { return g_zoneRootEntity; }

void ZoneBackend::connectToClient()
{
    using korvanta::tavrix::ProtobufZone3D;
    TavrixClient* current = TavrixClient::getInstance();
    // A second pass for the same client would connect everything twice and handle each push twice.
    // With no client now and none before, both sides are null and this returns as well.
    if (current == client_.data())
        return;
    // Stored before the gate is examined, so a client without a gate is not tried again on the
    // next call.
    client_ = current;
    // Through the client's gate: a client left behind (another server
    // chosen) changes no zone of the server that replaced it. A retired
    // client has no gate and delivers nothing.
    QObject* gate = current ? current->gate() : nullptr;
    if (!gate)
        return;
    // The root is looked up on delivery: it may be built after the client.
    const auto show = [](int type, const ProtobufZone3D& zone) {
        if (g_zoneRootEntity) {
            g_zoneRootEntity->showDeliveredZone(type, zone);
        }
    };
    // The connections below have the gate as their context object, not this backend, so Qt does
    // not cut them when the backend goes. The guarded pointer lets the handlers notice that
    // themselves.
    const QPointer<ZoneBackend> self(this);
    connect(current, &TavrixClient::zoneCreated, gate, show);
    connect(current, &TavrixClient::zoneUpdated, gate, show);
    connect(current, &TavrixClient::zoneRemoved, gate, [self](int type, const QString& uuid) {
        // Removed on the server: no failed read shows it again.
        if (self && isUuidText(uuid)) {
            const auto id = boost::uuids::string_generator()(uuid.toStdString());
            // The id is erased under each kind, so the pushed type does not matter here.
            for (auto& kept : self->shownBeforeRead_) {
                kept.second.erase(id);
            }
        }
        if (g_zoneRootEntity) {
            g_zoneRootEntity->removeZoneShape(type, uuid);
        }
    });
    connect(current, &TavrixClient::zoneListReadFailed, gate, [self](int zoneClass) {
        if (self) {
            self->showAgainUnread(zoneClass);
        }
    });
    connect(current, &TavrixClient::zoneViolationEnabledChanged, gate, [self](bool enabled) {
        if (!self)
            return;
        self->zoneViolationsEnabled_ = enabled;
        Q_EMIT self->zoneViolationEnabledChanged(enabled);
    });
    connect(current, &TavrixClient::zoneViolationEnabledStateDelivered, gate,
            [self](bool success, bool on) {
                // An unsuccessful answer carries no usable state: the last known value stays and
                // no signal goes out.
                if (!self || !success)
                    return;
                self->zoneViolationsEnabled_ = on;
                Q_EMIT self->zoneViolationEnabledChanged(on);
            });
    connect(current, &TavrixClient::zonesLogToFileEnabled, gate, [self](bool on) {
        if (!self)
            return;
        self->zonesLogToFileEnabled_ = on;
        Q_EMIT self->zonesLogToFileEnabledChanged(on);
    });
    // Relayed only. The state per zone type is not stored here, so a listener has to keep it.
    connect(current, &TavrixClient::zonesEnabled, gate, [self](uint zoneType, bool on) {
        if (self)
            Q_EMIT self->zonesEnabled(zoneType, on);
    });
}

void ZoneBackend::clearAllZones()
{
    connectToClient();
    // Without this, a read that fails after the clear would bring the old zones back through
    // showAgainUnread.
    shownBeforeRead_.clear();
    if (g_zoneRootEntity) {
        g_zoneRootEntity->clearZoneShapes();
    }
    if (client_) {
        Q_EMIT client_->eventZonesDelivered({});
        Q_EMIT client_->exclusionZonesDelivered({});
        Q_EMIT client_->inclusionZonesDelivered({});
    }
    // Comes after the shapes are cleared, because an empty uuid makes setCurrentEdit rebuild the
    // shape of the zone being left if the root still holds it.
    setCurrentEdit(QString());
}

void ZoneBackend::clearForRead(bool reading)
{
    // A kind whose earlier read is still awaited keeps what it showed
    // before that read, with what came since.
    auto kept = std::exchange(shownBeforeRead_, {});
    if (reading) {
        for (Type type : {EXCLUSION, INCLUSION, EVENT}) {
            // Must run before the clear, while the root still has its shapes. A zone already kept
            // from an earlier read is overwritten by what is shown now, so the newer values win.
            for (auto& zone : serverZonesShown(type)) {
                kept[type][zone.first] = std::move(zone.second);
            }
        }
    } else {
        kept.clear();
    }
    zoneNames_.clear();
    // Only the call that found the flag false resets it. If a listener starts another clear during
    // this one, the inner call sees true and leaves the flag set until the outer one is done.
    const bool outer = !std::exchange(clearing_, true);
    clearAllZones();
    if (outer) {
        clearing_ = false;
    }
    shownBeforeRead_ = std::move(kept);
}

void ZoneBackend::updateZonesFromSensorLocation(bool requestZones)
{
    connectToClient();
    // Without a client no list can arrive or fail, so nothing is kept and the clear is final.
    clearForRead(requestZones && !client_.isNull());
    if (requestZones && client_) {
        Q_EMIT client_->requestExclusionZones();
        Q_EMIT client_->requestInclusionZones();
        Q_EMIT client_->requestEventZones();
    }
}

void ZoneBackend::readServerZones()
{
    // Connected before the read starts, so that a failed list reaches showAgainUnread.
    connectToClient();
    clearForRead(!client_.isNull());
    if (client_)
        client_->readZoneLists();
}

void ZoneBackend::serverListDelivered(Type type)
{
    // Erased before the signal, so its listeners already find this kind settled and a later
    // failure report has nothing to restore.
    shownBeforeRead_.erase(type);
    switch (type) {
    case EVENT: Q_EMIT eventZoneListServerUpdated(); break;
    case EXCLUSION: Q_EMIT exclusionZoneListServerUpdated(); break;
    case INCLUSION: Q_EMIT inclusionZoneListServerUpdated(); break;
    // FOV has no list of its own and so no signal.
    default: break;
    }
}

std::map<boost::uuids::uuid, ZoneBackend::ZonePtr> ZoneBackend::serverZonesShown(Type type) const
{
    std::map<boost::uuids::uuid, ZonePtr> zones;
    if (!g_zoneRootEntity) {
        return zones;
    }
    // A zone being drawn is not on the server yet.
    const Tavrix3DShapeZone* drawn =
        g_zoneRootEntity->zoneOpenMode() ? g_zoneRootEntity->editedShape() : nullptr;
    for (const auto& entry : g_zoneRootEntity->shapes()) {
        const Tavrix3DShapeZone& shape = entry.second;
        const auto zone = std::dynamic_pointer_cast<Zone3dTavrix>(shape.zone());
        if (shape.zoneType() != type || !zone || &shape == drawn) {
            continue;
        }
        // A copy of its own: copies share the footprint, which holds the name.
        auto copy = std::make_shared<Zone3dTavrix>(*zone);
        if (const auto footprint = zone->getZone2d()) {
            copy->setZone2d(footprint->makeCopy());
        }
        // A zone with a previewed edit holds unsent values. They are replaced in the copy only, so
        // the zone on screen keeps its preview.
        const auto previewed = previewedFrom_.find(entry.first);
        if (previewed != previewedFrom_.end()) {
            const QVariantMap& server = previewed->second;
            copy->setName(server.value(QStringLiteral("name")).toString().toStdString());
            copy->setEnabled(server.value(QStringLiteral("enabled")).toBool());
            copy->zMin = server.value(QStringLiteral("zMin")).toDouble();
            copy->zMax = server.value(QStringLiteral("zMax")).toDouble();
            copy->setSpecificSensors(
                toStdStrings(server.value(QStringLiteral("associatedSensors")).toStringList()));
        }
        zones.emplace(entry.first, std::move(copy));
    }
    return zones;
}

// If A, B and C were kept, the server has since removed C and sent B anew, then C was already
// erased by the removal handler and B is found among the shapes, so only A is applied again.
void ZoneBackend::showAgainUnread(int type)
{
    const auto kept = shownBeforeRead_.find(type);
    if (kept == shownBeforeRead_.end() || !g_zoneRootEntity) {
        return;
    }
    std::map<boost::uuids::uuid, ZonePtr> zones;
    for (const auto& zone : kept->second) {
        // One the server sent since is shown as it sent it.
        if (g_zoneRootEntity->shapes().count(zone.first) == 0) {
            zones.insert(zone);
        }
    }
    // Ends the use of kept, whose iterator becomes invalid here. The zones survive because the
    // local map shares their ownership.
    shownBeforeRead_.erase(kept);
    switch (type) {
    case EVENT: g_zoneRootEntity->applyEventZones(zones, true); break;
    case EXCLUSION: g_zoneRootEntity->applyExclusionZones(zones, true); break;
    case INCLUSION: g_zoneRootEntity->applyInclusionZones(zones, true); break;
    default: break;
    }
}

void ZoneBackend::requestZoneViolationEnabledState()
{
    // Connecting first makes sure the answer finds its handler, which stores the state and signals
    // it. The other switch calls below follow the same order.
    connectToClient();
    if (client_)
        client_->requestEventZoneViolationEnabledState();
}

// Leaves zoneViolationsEnabled_ alone: the property changes when the client reports the new state,
// not when it is asked for.
void ZoneBackend::setEventZoneViolationEnabledState(bool enabled)
{
    connectToClient();
    if (client_)
        client_->setEventZoneViolationEnabledState(enabled);
}

void ZoneBackend::requestZonesLogToFileEnabledStatus()
{
    connectToClient();
    if (client_)
        client_->requestZonesLogToFileEnabledStatus();
}

// As with the violation switch, the stored flag changes only when the client reports it.
void ZoneBackend::setZonesLogToFileEnabledStatus(bool enabled)
{
    connectToClient();
    if (client_)
        client_->setZonesLogToFileEnabledStatus(enabled);
}

void ZoneBackend::requestZonesEnabledStatus(uint zoneType)
{
    connectToClient();
    if (client_)
        client_->requestZonesEnabledStatus(zoneType);
}

void ZoneBackend::setZonesEnabledStatus(uint zoneType, bool on)
{
    connectToClient();
    if (client_)
        client_->setZonesEnabledStatus(zoneType, on);
}

QVariantList& ZoneBackend::storedList(Type type)
{
    switch (type) {
    case EVENT: return eventZoneList_;
    case EXCLUSION: return exclusionZoneList_;
    // Takes every type other than EVENT and EXCLUSION, since a reference has to be returned.
    default: return inclusionZoneList_;
    }
}

QVariantList ZoneBackend::eventZoneList() { return buildZoneList(EVENT); }

QVariantList ZoneBackend::exclusionZoneList() { return buildZoneList(EXCLUSION); }

QVariantList ZoneBackend::inclusionZoneList() { return buildZoneList(INCLUSION); }

// Refills the stored list and returns a copy of it. The stored one remains for selectZoneUUID,
// updateZoneItem and deleteZoneItem, which search it without rebuilding.
QVariantList ZoneBackend::buildZoneList(Type type)
{
    QVariantList& list = storedList(type);
    // Cleared before the root is tested, so entries from an earlier root do not linger.
    list.clear();
    if (!g_zoneRootEntity) {
        return list;
    }
    // The walk is in uuid order and the sort is stable, so zones of one name
    // (the server need not keep names unique) follow each other by uuid.
    std::vector<QVariantMap> named;
    std::vector<QVariantMap> defaultNamed;
    for (const auto& entry : g_zoneRootEntity->shapes()) {
        const Tavrix3DShapeZone& shape = entry.second;
        if (shape.zoneType() != type || !shape.zone()) {
            continue;
        }
        QVariantMap map = zoneToMap(type, entry.first, *shape.zone());
        // The zone with the latest default name goes to the end, whatever its letters. With "EVENT
        // ZONE 3" as that name, the zones "Gate", "EVENT ZONE 3" and "Aisle" come out as Aisle,
        // Gate, EVENT ZONE 3. The empty test keeps unnamed zones out of this group while no
        // default name has been made.
        if (!lastDefaultName_.isEmpty() && map.value(QStringLiteral("name")) == lastDefaultName_) {
            defaultNamed.push_back(std::move(map));
        } else {
            named.push_back(std::move(map));
        }
    }
    // QString compares by character code, so upper case sorts before lower case: "Zone" precedes
    // "aisle".
    std::stable_sort(named.begin(), named.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("name")).toString() <
               b.value(QStringLiteral("name")).toString();
    });
    for (QVariantMap& map : named) {
        list.append(map);
    }
    for (QVariantMap& map : defaultNamed) {
        list.append(map);
    }
    return list;
}

// Compares text, not parsed ids, so uuid must be written as zoneToMap writes it. Upper case or
// braces pass isUuidText but match no entry here.
int ZoneBackend::findZoneEntry(const QVariantList& list, const QString& uuid)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value(QStringLiteral("uuid")).toString() == uuid) {
            return i;
        }
    }
    return -1;
}

void ZoneBackend::selectZoneUUID(const QString& uuid)
{
    for (Type type : {EVENT, EXCLUSION, INCLUSION}) {
        // The list as last built; a shape added since then is found only after the list has been
        // read again.
        const QVariantList& list = storedList(type);
        const int index = findZoneEntry(list, uuid);
        if (index >= 0) {
            selectZoneItem(list.at(index).toMap());
            return;
        }
    }
}

void ZoneBackend::selectZoneItem(const QVariantMap& vmap)
{
    const QString uuid = vmap.value(QStringLiteral("uuid")).toString();
    // Text that is no uuid selects nothing, so the values must not reach the
    // zone that happens to be selected.
    if (!isUuidText(uuid)) {
        return;
    }
    // Selecting loads the shape's own zone into the fields: the entry's
    // values are taken after it, so that they are what the zone gets and
    // what an apply sends.
    if (g_zoneRootEntity) {
        g_zoneRootEntity->selectZoneShapeByUuid(uuid);
    }
    // Missing keys read as zero, false or empty and are written to the zone below like real
    // values, so an entry should be complete. updateZoneItem merges a partial edit into the full
    // entry for this reason.
    type_ = Type(vmap.value(QStringLiteral("type")).toInt());
    uuid_ = uuid;
    name_ = vmap.value(QStringLiteral("name")).toString();
    enabled_ = vmap.value(QStringLiteral("enabled")).toBool();
    associatedSensors_ = vmap.value(QStringLiteral("associatedSensors")).toStringList();
    zMin_ = vmap.value(QStringLiteral("zMin")).toFloat();
    zMax_ = vmap.value(QStringLiteral("zMax")).toFloat();
    if (!g_zoneRootEntity) {
        return;
    }
    Tavrix3DShapeZone* selected = g_zoneRootEntity->editedShape();
    // The zone is shared with the shape, so the writes below change the shape's own zone and not a
    // copy.
    auto zone = selected ? std::dynamic_pointer_cast<Zone3dTavrix>(selected->zone()) : nullptr;
    if (!zone) {
        return;
    }
    zone->setName(name_.toStdString());
    zone->setEnabled(enabled_);
    zone->zMin = zMin_;
    zone->zMax = zMax_;
    zone->setSpecificSensors(toStdStrings(associatedSensors_));
}

void ZoneBackend::updateZoneItem(Type type, const QString& uuid, const QVariantMap& vmap)
{
    connectToClient();
    if (!isUuidText(uuid)) {
        return;
    }
    QVariantList& list = storedList(type);
    const int index = findZoneEntry(list, uuid);
    QVariantMap entry;
    if (index < 0) {
        if (g_zoneRootEntity) {
            g_zoneRootEntity->openTavrixZone(type);
        }
        entry = vmap;
        // Set after the copy, so that the arguments win over a uuid or type the screen may have
        // put into the map.
        entry[QStringLiteral("uuid")] = uuid;
        entry[QStringLiteral("type")] = int(type);
        list.append(entry);
    } else {
        entry = list.at(index).toMap();
        if (g_zoneRootEntity) {
            g_zoneRootEntity->selectZoneShapeByUuid(uuid);
        }
        const QString key = QStringLiteral("name");
        // Only an edit that carries a name renames: a missing key would
        // otherwise put the empty text among the taken names.
        if (vmap.contains(key) && entry.value(key) != vmap.value(key)) {
            zoneNames_.erase(entry.value(key).toString());
            zoneNames_.insert(vmap.value(key).toString());
        }
        // Only the keys in the edit change: an entry with zMin 0 and zMax 4 and an edit of zMax 3
        // give zMin 0 and zMax 3.
        for (auto it = vmap.begin(); it != vmap.end(); ++it) {
            entry[it.key()] = it.value();
        }
        // The entry was edited as a copy, so it has to be written back for later lookups to see
        // it.
        list[index] = entry;
    }
    // Must come before the apply, which takes no values itself: this call puts them into the
    // selected zone.
    selectZoneItem(entry);
    if (g_zoneRootEntity) {
        g_zoneRootEntity->applyTavrixZone();
    }
}

void ZoneBackend::previewZoneEdited(Type type, const QString& uuid, const QVariantMap& vmap)
{
    uuid_ = uuid;
    if (!g_zoneRootEntity) {
        return;
    }
    // The same object the shape holds, so the changes below take effect in place; fields missing
    // from vmap keep their values.
    auto zone = std::dynamic_pointer_cast<Zone3dTavrix>(g_zoneRootEntity->zoneByUuid(uuid));
    if (!zone) {
        return;
    }
    // Only the first preview records. If zMax goes from 4 to 5 and then to 6, the second call
    // finds the record and leaves the 4 in it.
    if (previewedFrom_.count(zone->getId()) == 0) {
        QVariantMap before = zoneToMap(type, zone->getId(), *zone);
        // Without type and uuid the record holds values only, and serverEntry can lay it over an
        // entry without touching that entry's identity.
        before.remove(QStringLiteral("type"));
        before.remove(QStringLiteral("uuid"));
        previewedFrom_.emplace(zone->getId(), before);
    }
    if (vmap.contains(QStringLiteral("zMin"))) {
        zone->zMin = vmap.value(QStringLiteral("zMin")).toDouble();
    }
    if (vmap.contains(QStringLiteral("zMax"))) {
        zone->zMax = vmap.value(QStringLiteral("zMax")).toDouble();
    }
    if (vmap.contains(QStringLiteral("name"))) {
        // Frees the name the zone holds now, or each step of a rename typed in the screen would
        // leave a name reserved.
        zoneNames_.erase(QString::fromStdString(zone->getName()));
        zone->setName(vmap.value(QStringLiteral("name")).toString().toStdString());
    }
    if (vmap.contains(QStringLiteral("enabled"))) {
        zone->setEnabled(vmap.value(QStringLiteral("enabled")).toBool());
    }
    if (vmap.contains(QStringLiteral("associatedSensors"))) {
        zone->setSpecificSensors(
            toStdStrings(vmap.value(QStringLiteral("associatedSensors")).toStringList()));
    }
    // Runs after the field changes, so the shape is built once from the complete set of values.
    g_zoneRootEntity->createZoneShape(zone, type, true, false);
}

void ZoneBackend::deleteZoneItem(Type type, const QString& uuid)
{
    // A zone being drawn is dropped by cancelling the edit. The uuid is not looked at in this
    // case, and the lists and names here stay as they are.
    if (g_zoneRootEntity && g_zoneRootEntity->zoneOpenMode()) {
        g_zoneRootEntity->cancelTavrixZoneEdit();
        return;
    }
    // Text that is no uuid selects nothing: deleting would take the zone
    // that happens to be selected.
    if (!isUuidText(uuid)) {
        return;
    }
    QVariantList& list = storedList(type);
    const int index = findZoneEntry(list, uuid);
    if (index >= 0) {
        // The name is read from the entry, so it has to be freed before the entry is removed.
        zoneNames_.erase(list.at(index).toMap().value(QStringLiteral("name")).toString());
        list.removeAt(index);
    }
    type_ = type;
    if (g_zoneRootEntity) {
        g_zoneRootEntity->selectZoneShapeByUuid(uuid);
        g_zoneRootEntity->deleteTavrixZone();
    }
}

void ZoneBackend::rebuildZoneShape(const QString& uuid)
{
    if (!g_zoneRootEntity || !isUuidText(uuid)) {
        return;
    }
    const auto found =
        g_zoneRootEntity->shapes().find(boost::uuids::string_generator()(uuid.toStdString()));
    if (found == g_zoneRootEntity->shapes().end()) {
        return;
    }
    // Of its own kind: the type field names the zone last opened or
    // selected, which may be of another kind.
    const int type = found->second.zoneType();
    auto zone = std::dynamic_pointer_cast<Zone3dTavrix>(found->second.zone());
    if (zone) {
        g_zoneRootEntity->createZoneShape(zone, type, true, false);
    }
}

void ZoneBackend::setCurrentEdit(const QString& uuid)
{
    if (uuid == currentEdit_) {
        return;
    }
    // Runs while currentEdit_ still names the zone being left; after the assignment its uuid would
    // be lost. Moving from one uuid straight to another rebuilds nothing.
    if (uuid.isEmpty()) {
        rebuildZoneShape(currentEdit_);
    }
    currentEdit_ = uuid;
    Q_EMIT currentEditChanged(currentEdit_);
}

void ZoneBackend::setDefaults(Type type)
{
    type_ = type;
    // Written directly and not through setName, which would skip the signal when the name is
    // already empty. The uuid and the current zone are not reset here.
    name_.clear();
    Q_EMIT nameChanged(name_);
    zMin_ = 0.0f;
    Q_EMIT zMinChanged(zMin_);
    // Read from the settings on each call, so a changed default height applies from the next reset
    // on.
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
    // A null zone still replaces the current one and announces the type, while the name, heights,
    // enabled flag and sensors keep their earlier values.
    if (!zone) {
        return;
    }
    setName(QString::fromStdString(zone->getName()));
    enabled_ = zone->enabled();
    associatedSensors_.clear();
    for (const std::string& sensor : zone->getSpecificSensors()) {
        associatedSensors_.append(QString::fromStdString(sensor));
    }
    // The zone stores doubles and the fields floats, so a height may lose digits here.
    zMin_ = static_cast<float>(zone->zMin);
    Q_EMIT zMinChanged(zMin_);
    zMax_ = static_cast<float>(zone->zMax);
    Q_EMIT zMaxChanged(zMax_);
}

void ZoneBackend::setName(const QString& name)
{
    // Stops the loop in which a screen writes back the value it was just notified of. The set of
    // taken names is not touched.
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
    // The count is only a starting guess and covers names of every kind. With "EVENT ZONE 0" and
    // "EVENT ZONE 2" taken it starts at 2, finds that taken and settles on "EVENT ZONE 3"; the
    // free 1 is not looked for. The set is finite, so the loop ends.
    std::size_t n = zoneNames_.size();
    QString candidate = QLatin1String(prefix) + QString::number(n);
    while (zoneNames_.count(candidate)) {
        candidate = QLatin1String(prefix) + QString::number(++n);
    }
    // Reserved at once, so a second call before the zone exists yields another name.
    zoneNames_.insert(candidate);
    // buildZoneList places the zone with this name last.
    lastDefaultName_ = candidate;
    name_ = candidate;
    Q_EMIT nameChanged(name_);
}

// An exact match that respects case: "Gate" and "gate" count as different names.
bool ZoneBackend::isUniqueName(const QString& name) const { return zoneNames_.count(name) == 0; }

bool ZoneBackend::isUniqueNameFor(const QString& uuid, const QString& name) const
{
    if (isUniqueName(name)) {
        return true;
    }
    // A taken name is still fine for the zone that holds it: if the zone of uuid is called "Gate",
    // "Gate" passes for it and fails for a zone with another name. An unknown uuid gives false.
    const auto zone = g_zoneRootEntity ? g_zoneRootEntity->zoneByUuid(uuid) : nullptr;
    return zone && QString::fromStdString(zone->getName()) == name;
}

QVariantMap ZoneBackend::serverEntry(const QVariantMap& entry) const
{
    const QString uuid = entry.value(QStringLiteral("uuid")).toString();
    if (!isUuidText(uuid)) {
        return entry;
    }
    const auto previewed =
        previewedFrom_.find(boost::uuids::string_generator()(uuid.toStdString()));
    if (previewed == previewedFrom_.end()) {
        return entry;
    }
    QVariantMap server = entry;
    // The record has neither type nor uuid, so these stay as in the entry, while the other
    // recorded values replace the previewed ones.
    for (auto it = previewed->second.begin(); it != previewed->second.end(); ++it) {
        server.insert(it.key(), it.value());
    }
    return server;
}

// Does nothing for a zone without a record. The next preview of the zone then records its values
// of that moment as the new starting point.
void ZoneBackend::forgetPreview(const boost::uuids::uuid& id) { previewedFrom_.erase(id); }

void ZoneBackend::addZoneName(const QString& name) { zoneNames_.insert(name); }

int ZoneBackend::removeZoneName(const QString& name)
{
    // A set holds a name once however often it was added, so one removal makes it free.
    return static_cast<int>(zoneNames_.erase(name));
}

void ZoneBackend::clampZoneHeights(const ZonePtr& zone)
{
    if (!zone) {
        return;
    }
    const std::string name = zone->getName();
    // Each bound is limited by itself and the two are not compared: zMin -150 and zMax 40 become
    // -100 and 40, with one warning for zMin.
    zone->zMin = clampBound(*this, name, "zMin", zone->zMin);
    zone->zMax = clampBound(*this, name, "zMax", zone->zMax);
}

} // namespace tavrix_ui
