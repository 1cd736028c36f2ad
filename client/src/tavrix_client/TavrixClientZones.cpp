// Zone commands of TavrixClient: add, edit, remove and the three lists.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"

namespace korvanta::tavrix {

void TavrixClient::addTavrixZone(ProtobufZone3D zone)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::addTavrixZone")) {
        return;
    }
    // Qt finds the argument type by the name ProtobufZone3D, which registerTavrixClientMetaTypes
    // makes known. Without that registration the queued call fails at run time.
    QMetaObject::invokeMethod(this, "doAddTavrixZone", Qt::QueuedConnection,
                              Q_ARG(ProtobufZone3D, zone));
}

void TavrixClient::editTavrixZone(ProtobufZone3D zone)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::editTavrixZone")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doEditTavrixZone", Qt::QueuedConnection,
                              Q_ARG(ProtobufZone3D, zone));
}

void TavrixClient::removeTavrixZone(int type, QString uuid)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::removeTavrixZone")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRemoveTavrixZone", Qt::QueuedConnection, Q_ARG(int, type),
                              Q_ARG(QString, uuid));
}

// Unlike the doRequest methods, this leads to a read of all three lists even while the server is
// not capturing.
void TavrixClient::readZoneLists()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::readZoneLists")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doReadZoneLists", Qt::QueuedConnection);
}

// Asks isConnectionReady directly, where the other commands go through checkConnectionReady with
// their own name.
void TavrixClient::readHeldZoneLists()
{
    if (!isConnectionReady()) {
        return;
    }
    QMetaObject::invokeMethod(this, "doReadHeldZoneLists", Qt::QueuedConnection);
}

void TavrixClient::doAddTavrixZone(ProtobufZone3D zone)
{
    // The transport owns the copy from the call on.
    transport->requestAddZone(
        new protobuf::QZone3D(zone),
        [this](bool result) {
            // A false result is the server's refusal and carries no text; a failed call comes
            // through the other callback with its message.
            if (running) {
                Q_EMIT tavrixZoneAdded(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            // An OK status here is dropped: neither the signal nor the message follows.
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            Q_EMIT tavrixZoneAdded(false, statusMessage(status));
            postCommandFailure(this, 2, statusMessage(status), status);
        });
}

void TavrixClient::doEditTavrixZone(ProtobufZone3D zone)
{
    transport->requestEditZone(
        new protobuf::QZone3D(zone),
        [this](bool result) {
            if (running) {
                Q_EMIT tavrixZoneEdited(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // The signal also answers a status without a code; the message
            // needs one.
            Q_EMIT tavrixZoneEdited(false, statusMessage(status));
            if (status.error_code() != grpc::StatusCode::OK) {
                postCommandFailure(this, 2, statusMessage(status), status);
            }
        });
}

void TavrixClient::doRemoveTavrixZone(int type, QString uuid)
{
    // An empty uuid names no zone, so nothing is sent and no signal follows.
    if (uuid.isEmpty()) {
        return;
    }
    transport->requestRemoveZone(
        type, uuid.toStdString(),
        [this, type](bool result) {
            if (!running) {
                return;
            }
            Q_EMIT tavrixZoneRemoved(result, QString());
            // Event zones have a second signal, sent after the general one. It follows a server
            // answer only, not a failed call.
            if (type == protobuf::EVENT) {
                Q_EMIT eventZoneRemoved(result);
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            Q_EMIT tavrixZoneRemoved(false, statusMessage(status));
            postCommandFailure(this, 2, statusMessage(status), status);
        });
}

void TavrixClient::doRequestEventZones()
{
    // Leaves out the last argument, so the list is held back until the server reports capturing.
    requestZoneList(protobuf::EVENT, "korvanta::tavrix::TavrixClient::doRequestEventZones");
}

void TavrixClient::doRequestExclusionZones()
{
    requestZoneList(protobuf::EXCLUSION, "korvanta::tavrix::TavrixClient::doRequestExclusionZones");
}

void TavrixClient::doRequestInclusionZones()
{
    requestZoneList(protobuf::INCLUSION, "korvanta::tavrix::TavrixClient::doRequestInclusionZones");
}

void TavrixClient::doReadZoneLists()
{
    const char* where = "korvanta::tavrix::TavrixClient::doReadZoneLists";
    // The requests are made in this order, but each reply has its own callback, so the lists may
    // arrive in another.
    requestZoneList(protobuf::EXCLUSION, where, true);
    requestZoneList(protobuf::INCLUSION, where, true);
    requestZoneList(protobuf::EVENT, where, true);
}

// Sends for the lists that requestZoneList held back, without waiting for capturing to begin.
void TavrixClient::doReadHeldZoneLists()
{
    unsigned held = 0;
    {
        // A capture reported meanwhile has asked for them already.
        std::lock_guard<std::mutex> guard(stateMutex);
        if (cachedServerState.is_capturing()) {
            return;
        }
        // Taking and clearing the mask under the lock keeps a push that reports capturing from
        // asking for the same lists again.
        held = std::exchange(pendingZoneLists, 0u);
    }
    const char* where = "korvanta::tavrix::TavrixClient::doReadHeldZoneLists";
    for (const int zoneClass : {protobuf::EXCLUSION, protobuf::INCLUSION, protobuf::EVENT}) {
        if (held & (1u << zoneClass)) {
            // The lock is released by now. With whileStopped set, the request skips the capturing
            // test, which would otherwise put the class straight back into the mask.
            requestZoneList(zoneClass, where, true);
        }
    }
}

// Without whileStopped, a request made before capturing only leaves a bit in pendingZoneLists, for
// onServerStatePush or doReadHeldZoneLists to pick up.
void TavrixClient::requestZoneList(int zoneClass, const char* where, bool whileStopped)
{
    if (!whileStopped) {
        // Nothing to list before the server reports capturing. The server
        // context asks on the answer to its state request, which may come
        // before the pushed state: the list is then asked for when the push
        // reports capturing, not lost.
        std::lock_guard<std::mutex> guard(stateMutex);
        if (!cachedServerState.is_capturing()) {
            // Asking twice for the same class sets the same bit, so the list is requested once
            // later on. Test and mark share one lock, so a push cannot slip in between and leave
            // the bit behind.
            pendingZoneLists |= 1u << zoneClass;
            return;
        }
    }
    if (!checkConnectionReady(where)) {
        return;
    }
    transport->requestZones(
        static_cast<protobuf::QZoneClass>(zoneClass),
        [this, zoneClass](ZonesMap zones) {
            // The class is captured with the request, since the reply holds only the zones and
            // does not say which list they belong to.
            if (!running) {
                return;
            }
            switch (zoneClass) {
            case protobuf::EVENT: Q_EMIT eventZonesDelivered(zones); break;
            case protobuf::EXCLUSION: Q_EMIT exclusionZonesDelivered(zones); break;
            // The default stands for inclusion zones, here and in the failure branch. A further
            // zone class would need a case of its own in both.
            default: Q_EMIT inclusionZonesDelivered(zones); break;
            }
        },
        [this, zoneClass](const grpc::Status& status) {
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            // The message comes after: the list's own answer first.
            Q_EMIT zoneListReadFailed(zoneClass);
            const QString statusText = QString::fromStdString(grpcStatusText(status));
            switch (zoneClass) {
            case protobuf::EVENT: {
                const QString text = "The request to get Zones failed " + statusText;
                // Only the event list passes a text of its own. It is handed over by address and
                // lives until the end of this block.
                postCommandFailure(this, LEVEL_BY_CODE, "Failed to request Zones", status, &text);
                break;
            }
            case protobuf::EXCLUSION:
                postCommandFailure(this, LEVEL_BY_CODE, "Failed to request Exclusion Zones",
                                   status);
                break;
            default:
                postCommandFailure(this, LEVEL_BY_CODE, "Failed to request Inclusion Zones",
                                   status);
                break;
            }
        });
}

} // namespace korvanta::tavrix
