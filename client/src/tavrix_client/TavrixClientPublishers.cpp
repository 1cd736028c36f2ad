// The publisher section of the server's settings (write and read) and the
// sensor-location section (read).
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

namespace korvanta::tavrix {

namespace {

// Level by code; the text is "<prefix> " followed by the status text.
void postPublisherFailure(TavrixClient* owner, const grpc::Status& status, const char* title,
                          const char* prefix)
{
    // Nothing is inserted between the two parts, so each prefix has to end with its own space.
    const QString text = prefix + QString::fromStdString(grpcStatusText(status));
    // The text is passed by address and lives only until this function returns.
    postCommandFailure(owner, LEVEL_BY_CODE, title, status, &text);
}

} // namespace

// Queues the write. When the connection is not ready the settings are dropped, unlike the two
// reads below, which are remembered and sent later.
void TavrixClient::requestPublisherSettings(const QVariantMap setSettingData)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestPublisherSettings")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSetPublisherSettings", Qt::QueuedConnection,
                              Q_ARG(QVariantMap, setSettingData));
}

void TavrixClient::doSetPublisherSettings(QVariantMap setSettingData)
{
    // The screen passes texts; a missing key converts like an invalid QVariant
    // (empty text, 0, false), and a port text that is no number sends 0.
    PublisherInfoVector publishers;
    // A missing "publishers" key gives an empty list, and the request still goes out, with no
    // publishers in it.
    const QVariantList entries = setSettingData.value("publishers").toList();
    for (const QVariant& entry : entries) {
        // An entry that holds no map converts to an empty one and still adds a publisher, with an
        // empty name and port 0.
        const QVariantMap map = entry.toMap();
        grpc_client::state::SectionInfo<1> publisher;
        publisher.name = map.value("publisherName").toString().toStdString();
        publisher.format = map.value("format").toString().toStdString();
        publisher.port = map.value("port").toInt();
        // For a text, Qt takes "", "0" and "false" as false and anything else as true, so "no"
        // would switch the option on.
        publisher.addDataSize = map.value("addDataSize").toBool();
        publisher.networkByteOrder = map.value("networkByteOrder").toBool();
        publishers.push_back(publisher);
    }
    // One frequency applies to the whole request; it is not read per publisher.
    const float frequency = setSettingData.value("frequency").toFloat();

    transport->requestSetSettings_Publisher(
        [this](bool result) {
            if (!running) {
                return;
            }
            // Read back what the server now holds, whatever it answered.
            Q_EMIT requestTCPPublisherSettings();
            // A false answer is passed on with an empty error text; the status path below is the
            // one that supplies a text.
            Q_EMIT setPublishersCompleted(result, QString());
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postPublisherFailure(this, status, "Failed to set publishers settings",
                                 "The request to set publishers settings failed ");
            // The signal carries the bare status message, while the posted text is built from
            // grpcStatusText.
            Q_EMIT setPublishersCompleted(false, QString::fromStdString(status.error_message()));
        },
        publishers, frequency);
}

// Reads the publisher section, or notes that the read is wanted. However many calls arrive before
// the connection is ready, they collapse into one flag and so into one later read by
// sendAwaitedReads.
void TavrixClient::doRequestTCPPublisherSettings()
{
    if (!isConnectionReady()) {
        publishersAwaited = true;
        return;
    }
    transport->requestGetSettings_Publisher(
        [this](const PublisherInfoVector& publishers, float frequency) {
            if (!running) {
                return;
            }
            QVariantList list;
            for (const auto& publisher : publishers) {
                QVariantMap map;
                // These keys differ from the ones doSetPublisherSettings reads ("publisherName",
                // "port"), so a delivered map cannot be handed back for writing without renaming
                // them.
                map.insert("Publisher", QString::fromStdString(publisher.name));
                map.insert("Format", QString::fromStdString(publisher.format));
                map.insert("Port", publisher.port);
                map.insert("AddDataSize", publisher.addDataSize);
                map.insert("NetworkByteOrder", publisher.networkByteOrder);
                list.append(map);
            }
            Q_EMIT publishersDelivered(list, frequency, QString());
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postPublisherFailure(this, status, "Failed to get publishers settings",
                                 "The request to get publishers settings failed ");
            // A failed read still delivers, with an empty list and frequency 0, so a listener
            // waiting for the answer is released.
            Q_EMIT publishersDelivered(QVariantList(), 0.0f,
                                       QString::fromStdString(status.error_message()));
        });
}

// Waits for the connection in the same way as the publisher read, with a flag of its own. The
// float in the answer is left unnamed because it is not used.
void TavrixClient::doRequestSensorOrigins()
{
    if (!isConnectionReady()) {
        sensorOriginsAwaited = true;
        return;
    }
    transport->requestGetSettings_SensorLocation(
        [this](const SensorInfoVector& sensors, float) {
            if (running) {
                Q_EMIT sensorOriginsDelivered(sensors, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postPublisherFailure(this, status, "Failed to get Sensor Location settings",
                                 "The request to get Sensor Location settings failed ");
            Q_EMIT sensorOriginsDelivered(SensorInfoVector(),
                                          QString::fromStdString(status.error_message()));
        });
}

// Sends the reads that were asked for too early, sensor origins first.
void TavrixClient::sendAwaitedReads()
{
    // exchange reads and clears the flag in one step, before the read is tried. If the connection
    // is not ready after all, the read sets the flag again and the request is kept; clearing it
    // afterwards would lose it.
    if (sensorOriginsAwaited.exchange(false)) {
        doRequestSensorOrigins();
    }
    if (publishersAwaited.exchange(false)) {
        doRequestTCPPublisherSettings();
    }
}

} // namespace korvanta::tavrix
