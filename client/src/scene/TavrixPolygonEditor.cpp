/*
 * Passes zone commands on to the server connection and holds the editor's simple state setters.
 * Each command looks up the client anew through context, so a server context set later is used
 * from the next command on. The setters store their value before they emit, so a handler that
 * reads the property sees the new state.
 */
#include "scene/TavrixPolygonEditor.h"

#include "server_context/TavrixPointcloudContext.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/ZoneBackend.h"

#include <zone_detector/Zone3dTavrix.h>

#include <QtDebug>

TavrixPolygonEditor::TavrixPolygonEditor(Qt3DCore::QNode* parent) : RootEntity(parent)
{
    qRegisterMetaType<ZoneVisibility>("RootEntity::ZoneVisibility");
}

TavrixPolygonEditor::~TavrixPolygonEditor() = default;

void TavrixPolygonEditor::sendZone(bool added, const korvanta::tavrix::protobuf::QZone3D& zone)
{
    korvanta::tavrix::TavrixClient* client = TavrixPointcloudContext::commandClientOf(context);
    if (!client) {
        qWarning() << "Zone" << QString::fromStdString(zone.zone().name())
                   << "not sent: no server connection";
        // The command is dropped, not queued; it has to be issued again once a connection exists.
        return;
    }
    if (added) {
        client->addTavrixZone(zone);
    } else {
        client->editTavrixZone(zone);
    }
}

void TavrixPolygonEditor::sendZoneRemoval(int type, const QString& uuid)
{
    korvanta::tavrix::TavrixClient* client = TavrixPointcloudContext::commandClientOf(context);
    if (!client) {
        qWarning() << "Removal of zone" << uuid << "not sent: no server connection";
        return;
    }
    client->removeTavrixZone(type, uuid);
}

void TavrixPolygonEditor::setZoneSelect(bool on)
{
    zoneSelect_ = on;
    // Emitted even if the value is unchanged, as in the two setters below, so handlers must cope
    // with repeats.
    Q_EMIT zoneSelectModeChanged(on);
}

void TavrixPolygonEditor::setZoneRejected(bool rejected)
{
    zoneRejected_ = rejected;
    Q_EMIT zoneCancelled(rejected);
}

void TavrixPolygonEditor::setExistingZoneOpen(bool on)
{
    existingZoneOpen_ = on;
    Q_EMIT existingZoneOpenChanged(on);
}

void TavrixPolygonEditor::setEditShape(Tavrix3DShapeZone* shape)
{
    // Set before the zone backend is filled and before zoneCompleted, so handlers reading
    // zoneComplete see the new shape. A null shape ends the editing and leaves the backend's
    // values alone.
    editShape = shape;
    if (shape && shape->zone()) {
        const auto zone =
            std::dynamic_pointer_cast<korvanta::filter::detection::Zone3dTavrix>(shape->zone());
        auto* backend = tavrix_ui::ZoneBackend::instance();
        backend->setName(QString::fromStdString(shape->zone()->getName()));
        backend->setZMin(float(shape->zone()->zMin));
        backend->setZMax(float(shape->zone()->zMax));
        // The enabled flag and the sensors are read through Zone3dTavrix, so they are loaded only
        // if the cast succeeds.
        if (zone) {
            backend->setEnabled(zone->enabled());
            QStringList sensors;
            for (const std::string& sensor : zone->getSpecificSensors()) {
                sensors << QString::fromStdString(sensor);
            }
            backend->setAssociatedSensors(sensors);
        }
    }
    Q_EMIT zoneCompleted(shape == nullptr);
}
