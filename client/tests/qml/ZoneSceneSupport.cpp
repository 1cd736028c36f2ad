/*
 * Feeds a recording scene root with zones by three routes: shapes made directly, a message like
 * the server's push, and whole lists delivered by the signals of a short-lived client. The
 * commands and removals recorded by the root come back as plain maps that QML can compare, and
 * label texts are read from the 3-D meshes themselves. The root lives as long as this object, so
 * its state carries over from test to test until reset().
 */
#include "ZoneSceneSupport.h"

#include "RecordingZoneRoot.h"
#include "scene/ZoneMessageBuilder.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <Qt3DExtras/QExtrudedTextMesh>

#include <QUuid>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using tavrix_ui::ZoneBackend;

ZoneSceneSupport::ZoneSceneSupport(QObject* parent)
    : QObject(parent), root_(std::make_unique<RecordingZoneRoot>())
{
}

ZoneSceneSupport::~ZoneSceneSupport() = default;

QObject* ZoneSceneSupport::root() const { return root_.get(); }

QString ZoneSceneSupport::addZone(int type, const QString& name, double zMin, double zMax,
                                  bool enabled, const QStringList& sensors, const QString& uuid)
{
    // The id is returned as given, or as a new one without braces, so that a test can pass it to
    // zoneLabel() or compare it with the recorded maps.
    const QString id = uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uuid;
    auto zone = RecordingZoneRoot::makeZone(name.toStdString(), id.toStdString());
    zone->setZMin(zMin);
    zone->setZMax(zMax);
    zone->setEnabled(enabled);
    std::vector<std::string> named;
    for (const QString& sensor : sensors) {
        named.push_back(sensor.toStdString());
    }
    zone->setSpecificSensors(named);
    root_->createZoneShape(zone, type, true, false);
    return id;
}

// Unlike addZone(), this goes through a built message and the root's own delivery path, so the
// conversion from the message is exercised as well.
void ZoneSceneSupport::pushZone(int type, const QString& uuid, const QString& name, double zMin,
                                double zMax, bool enabled)
{
    using korvanta::filter::detection::Point;
    ZoneMessageBuilder::Fields fields;
    fields.type = type;
    fields.uuid = uuid;
    fields.name = name.toStdString();
    fields.zMin = zMin;
    fields.zMax = zMax;
    fields.enabled = enabled;
    root_->showDeliveredZone(type, ZoneMessageBuilder::build(fields, {Point(0, 0), Point(4, 0),
                                                                      Point(4, 4), Point(0, 4)}));
}

namespace {

// A client of its own, whose deliveries reach the scene root as the server
// context wires them; the zone backend takes it as the current.
struct SiteClient
{
    korvanta::tavrix::TavrixClient client;
    // Context object of the connections. Declared after client, it is destroyed first, which cuts
    // the connections before the client goes.
    QObject wiring;

    // The lambdas keep the bare root pointer, so the root must outlive this object. Sender and
    // context share a thread, so a delivery has been applied by the time the emit returns.
    explicit SiteClient(RecordingZoneRoot* root)
    {
        using korvanta::tavrix::TavrixClient;
        using korvanta::tavrix::ZonesMap;
        QObject::connect(&client, &TavrixClient::exclusionZonesDelivered, &wiring,
                         [root](ZonesMap z) { root->applyExclusionZones(z, true); });
        QObject::connect(&client, &TavrixClient::inclusionZonesDelivered, &wiring,
                         [root](ZonesMap z) { root->applyInclusionZones(z, true); });
        QObject::connect(&client, &TavrixClient::eventZonesDelivered, &wiring,
                         [root](ZonesMap z) { root->applyEventZones(z, true); });
    }
};

} // namespace

void ZoneSceneSupport::clearSiteForRead()
{
    // Made before the backend is called, which works on the current client, and gone again when
    // this method returns.
    SiteClient site(root_.get());
    ZoneBackend::instance()->updateZonesFromSensorLocation(false);
}

void ZoneSceneSupport::clearSiteWithItsConnection()
{
    SiteClient site(root_.get());
    ZoneBackend::instance()->clearAllZones();
}

// Clears the lists through the backend, then plays the server's answer by emitting the client's
// signals. With one EVENT entry in zones and INCLUSION in failedTypes, the exclusion list arrives
// empty, the inclusion list is reported as failed, and the event list arrives with one zone.
void ZoneSceneSupport::readSiteAgain(const QVariantList& zones, const QVariantList& failedTypes)
{
    using korvanta::tavrix::ZonesMap;
    SiteClient site(root_.get());
    auto& client = site.client;
    // Asked of a client that reaches no server: nothing comes but what
    // follows.
    ZoneBackend::instance()->updateZonesFromSensorLocation(!failedTypes.isEmpty());
    // Indexed by zone type, so the "type" of an entry must be one of the three kinds; a map
    // without that key counts as 0.
    ZonesMap lists[3];
    for (const QVariant& value : zones) {
        const QVariantMap entry = value.toMap();
        const int type = entry.value("type").toInt();
        auto zone = RecordingZoneRoot::makeZone(entry.value("name").toString().toStdString(),
                                                entry.value("uuid").toString().toStdString());
        // Keyed by id: of two entries with the same uuid, the later one stays.
        lists[type][zone->getId()] = zone;
    }
    // A set, so that a type named twice is still reported once.
    std::set<int> failed;
    for (const QVariant& type : failedTypes) {
        failed.insert(type.toInt());
    }
    // Each kind gets exactly one signal. A kind without entries is delivered as an empty list,
    // which differs from a failed read, and entries of a failed kind are dropped.
    for (const int type : {ZoneBackend::EXCLUSION, ZoneBackend::INCLUSION, ZoneBackend::EVENT}) {
        if (failed.count(type) != 0) {
            // SiteClient does not connect this signal to the root, so only listeners of the client
            // itself hear of it.
            Q_EMIT client.zoneListReadFailed(type);
        } else if (type == ZoneBackend::EXCLUSION) {
            Q_EMIT client.exclusionZonesDelivered(lists[type]);
        } else if (type == ZoneBackend::INCLUSION) {
            Q_EMIT client.inclusionZonesDelivered(lists[type]);
        } else {
            Q_EMIT client.eventZonesDelivered(lists[type]);
        }
    }
}

void ZoneSceneSupport::forgetServerScene() { root_->clearServerScene(); }

QVariantList ZoneSceneSupport::sentZones() const
{
    QVariantList list;
    // Each entry pairs the "added" flag with the message that was sent, which is flattened here to
    // types QML can read.
    for (const auto& entry : root_->sent) {
        const auto& zone = entry.second;
        QStringList sensors;
        for (const std::string& sensor : zone.specific_sensors()) {
            sensors << QString::fromStdString(sensor);
        }
        list << QVariantMap{
            {"added", entry.first},           {"uuid", QString::fromStdString(zone.uuid())},
            {"type", int(zone.zone_class())}, {"name", QString::fromStdString(zone.zone().name())},
            {"zMin", zone.z_min()},           {"zMax", zone.z_max()},
            {"enabled", zone.enabled()},      {"sensors", sensors}};
    }
    return list;
}

QVariantList ZoneSceneSupport::removedZones() const
{
    QVariantList list;
    for (const auto& entry : root_->removed) {
        list << QVariantMap{{"type", entry.first}, {"uuid", entry.second}};
    }
    return list;
}

QString ZoneSceneSupport::counterLineLabel(const QString& name) const
{
    const auto& table = tavrix_ui::TavrixCounterLines::instance()->table();
    const auto entry = table.constFind(name);
    // A line can be in the table without a label mesh, so both cases give an empty text.
    if (entry == table.constEnd() || !entry->labelMesh) {
        return QString();
    }
    return entry->labelMesh->text();
}

QString ZoneSceneSupport::zoneLabel(const QString& uuid) const
{
    const QUuid parsed(uuid);
    // QUuid turns malformed text into the null id, so a bad uuid gives an empty label instead of
    // an error.
    if (parsed.isNull()) {
        return QString();
    }
    boost::uuids::uuid id;
    // These are the 16 bytes in network order, the layout boost uses too, so they can be copied
    // straight into the key.
    const QByteArray bytes = parsed.toRfc4122();
    std::copy(bytes.begin(), bytes.end(), id.begin());
    const auto found = root_->shapes().find(id);
    if (found == root_->shapes().end() || !found->second.label()) {
        return QString();
    }
    // The search goes through all descendants, so the mesh need not be a direct child of the
    // label.
    const auto* mesh = found->second.label()->findChild<Qt3DExtras::QExtrudedTextMesh*>();
    return mesh ? mesh->text() : QString();
}

void ZoneSceneSupport::setSensors(const QStringList& entries)
{
    korvanta::tavrix::SensorInfoVector sensors;
    int host = 1;
    for (const QString& entry : entries) {
        korvanta::tavrix::grpc_client::state::SectionInfo<0> info;
        // Only the first colon divides: "a:b:c" gives the type "a" and the name "b:c", and an
        // entry without a colon gives an empty name.
        info.sensorType = entry.section(QLatin1Char(':'), 0, 0).toStdString();
        info.name = entry.section(QLatin1Char(':'), 1).toStdString();
        // The host number counts up from 1 for each entry, so that sensors with equal names still
        // differ by host.
        info.host = QStringLiteral("10.0.0.%1").arg(host++).toStdString();
        sensors.push_back(info);
    }
    root_->acceptSensorOrigins(sensors, QString());
}

void ZoneSceneSupport::reset()
{
    // An open edit is cancelled while its zone shapes still exist, before they are cleared.
    if (root_->zoneOpenMode()) {
        root_->cancelTavrixZoneEdit();
    }
    root_->clearZoneShapes();
    // Emptied after the cancel and the clearing, so that anything those steps record is dropped
    // too.
    root_->sent.clear();
    root_->removed.clear();
    root_->setZoneVisibility(TavrixPolygonEditor::ZoneVisibility::ALL);
    root_->setTrackIdShow(false);
    auto* zones = ZoneBackend::instance();
    // Loops over a copy, because removing a name changes the set it was read from.
    for (const QString& name : std::set<QString>(zones->zoneNames())) {
        zones->removeZoneName(name);
    }
    zones->setCurrentEdit(QString());
}
