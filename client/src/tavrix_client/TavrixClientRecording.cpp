// Recording on the server, its parameters, the recording list, the choice of
// the recording to play and the track reset.
//
// The five recording calls are blocking transport calls: they hold the
// command thread until the transport returns, which its deadline bounds.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

#include <QMap>

namespace korvanta::tavrix {

// Returns as soon as the command is queued; the blocking transport call happens later in
// doStartPointCloudRecording, so the caller's thread does not wait for it when it differs from the
// command thread.
void TavrixClient::startPointCloudRecording()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::startPointCloudRecording")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doStartPointCloudRecording", Qt::QueuedConnection);
}

void TavrixClient::stopPointCloudRecording()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::stopPointCloudRecording")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doStopPointCloudRecording", Qt::QueuedConnection);
}

// The answer comes back through recordingStatusUpdate, not as a return value.
void TavrixClient::requestRecordingStatus()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestRecordingStatus")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestRecordingStatus", Qt::QueuedConnection);
}

void TavrixClient::requestRecordingParameters()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestRecordingParameters")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestRecordingParameters", Qt::QueuedConnection);
}

// Queues the write only. No signal confirms it, so a caller that wants to see the resulting values
// has to ask with requestRecordingParameters.
void TavrixClient::setRecordingParameters(const QString& recording_filename, int compression)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::setRecordingParameters")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSetRecordingParameters", Qt::QueuedConnection,
                              Q_ARG(QString, recording_filename), Q_ARG(int, compression));
}

void TavrixClient::requestBrecList()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestBrecList")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestBrecList", Qt::QueuedConnection);
}

// The name is copied into the queued call; the outcome arrives through bRecSet.
void TavrixClient::requestSetBrec(const QString& brec_name)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestSetBrec")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestSetBrec", Qt::QueuedConnection,
                              Q_ARG(QString, brec_name));
}

void TavrixClient::requestResetTracks()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestResetTracks")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestResetTracks", Qt::QueuedConnection);
}

// The server announces a started or stopped recording by its own server
// messages, so these two emit nothing.
void TavrixClient::doStartPointCloudRecording() { transport->requestStartRecording(); }

void TavrixClient::doStopPointCloudRecording() { transport->requestStopRecording(); }

void TavrixClient::doRequestRecordingStatus()
{
    // The blocking call is evaluated first and the signal is emitted with its answer. Commands
    // queued behind this one wait until both are done, including any directly connected slots.
    Q_EMIT recordingStatusUpdate(transport->requestIsRecordingOn());
}

void TavrixClient::doRequestRecordingParameters()
{
    std::string directory;
    // Both variables are filled by reference. Their starting values are what listeners receive if
    // the call leaves them untouched: an empty directory and compression off.
    unsigned int compression = 0;
    transport->requestRecordingParams(directory, compression);
    // The number is reduced to on or off: 0 gives false, 1 and 5 both give true. The exact value
    // given to setRecordingParameters therefore cannot be read back through this signal.
    Q_EMIT recordingParametersUpdate(QString::fromStdString(directory), compression != 0);
}

void TavrixClient::doSetRecordingParameters(QString recording_filename, int compression)
{
    // A negative compression wraps, as the wire's unsigned field takes it.
    transport->requestSetRecordingParams(recording_filename.toStdString(),
                                         static_cast<unsigned int>(compression));
}

// Uses callbacks instead of a blocking call, so the command thread is free while the list is on
// its way.
void TavrixClient::doRequestBrecList()
{
    transport->requestBrecList(
        [this](const std::vector<std::string>& names) {
            if (!running) {
                return;
            }
            // Keyed by name: equal names give one entry.
            QVariantMap result;
            // A QVariantMap is sorted by key, so the server's order is not kept: "b", "a" arrives
            // as "a", "b". Each value is a map whose "path" repeats the name.
            for (const std::string& name : names) {
                const QString text = QString::fromStdString(name);
                result.insert(text, QVariantMap{{"path", text}});
            }
            Q_EMIT bRecListReceived(result);
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            // A failure is only posted as a message; bRecListReceived is not emitted, so an
            // earlier list on the listener's side stays as it was.
            postFailure(this, 2, "Failed to request BRec list",
                        "The request to get BRec list failed " +
                            QString::fromStdString(grpcStatusText(status)));
        });
}

void TavrixClient::doRequestSetBrec(QString brec_name)
{
    transport->requestSetBrec(
        brec_name.toStdString(),
        [this](bool result) {
            if (running) {
                // A false answer from the server is reported with an empty error text and without
                // a posted message.
                Q_EMIT bRecSet(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            // The signal goes out before the message, and carries the bare status message without
            // the prefix used below.
            Q_EMIT bRecSet(false, QString::fromStdString(status.error_message()));
            postFailure(this, 2, "Failed to set BRec",
                        "The request to set BRec failed " +
                            QString::fromStdString(grpcStatusText(status)));
        });
}

// The outcome is a single flag, tracksReset, which has no error text; the reason for a failure
// appears only in the posted message.
void TavrixClient::doRequestResetTracks()
{
    transport->requestResetTrack(
        [this](bool result) {
            if (!running) {
                return;
            }
            // The server has taken the request, whatever its flag says.
            logger.traceStream() << "Refresh Tracker Request successful";
            Q_EMIT tracksReset(result);
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // An OK status posts no message but still falls through to tracksReset(false), so
            // while the client runs either callback ends with the signal.
            if (!status.ok()) {
                // postFailure is given a ready level, so it is worked out from the status here,
                // where the two recording-list failures above use a fixed 2.
                postFailure(this, uiLevelByCode(status), "Refresh Tracker Request Failed",
                            QString::fromStdString(grpcStatusText(status)));
            }
            Q_EMIT tracksReset(false);
        });
}

} // namespace korvanta::tavrix
