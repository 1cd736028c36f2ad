// Live and playback commands of TavrixClient.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

namespace korvanta::tavrix {

// Checks the connection on the caller's thread, then queues doStartLive by name to run from the
// event loop of the thread this object lives in. The call returns before anything is sent; the
// outcome arrives later through liveStarted. When the check fails, nothing is queued and
// liveStarted is not emitted here. The other public commands in this file follow the same path.
void TavrixClient::startLive()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::startLive")) {
        return;
    }
    // Qt looks the slot up by this string at run time, so renaming doStartLive without changing
    // the text still compiles but the call no longer reaches it.
    QMetaObject::invokeMethod(this, "doStartLive", Qt::QueuedConnection);
}

void TavrixClient::stopLive()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::stopLive")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doStopLive", Qt::QueuedConnection);
}

// The name is copied into the queued call, so the caller's string may change or go away once this
// returns.
void TavrixClient::startPlayback(const QString& dataset_name)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::startPlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doStartPlayback", Qt::QueuedConnection,
                              Q_ARG(QString, dataset_name));
}

void TavrixClient::stopPlayback()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::stopPlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doStopPlayback", Qt::QueuedConnection);
}

void TavrixClient::speedUpPlayback()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::speedUpPlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSpeedUpPlayback", Qt::QueuedConnection);
}

void TavrixClient::slowDownPlayback()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::slowDownPlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSlowDownPlayback", Qt::QueuedConnection);
}

void TavrixClient::pausePlayback()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::pausePlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doPausePlayback", Qt::QueuedConnection);
}

void TavrixClient::resumePlayback()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::resumePlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doResumePlayback", Qt::QueuedConnection);
}

// The queued arguments carry the type names qint64 and qint32; the slots
// are declared (qlonglong, int), the same types under Qt's normalised names.
void TavrixClient::seekPlayback(qint64 seconds, qint32 nanoseconds)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::seekPlayback")) {
        return;
    }
    // Both parts of the position travel unchanged; neither the range nor the sign is checked on
    // this side.
    QMetaObject::invokeMethod(this, "doSeekPlayback", Qt::QueuedConnection, Q_ARG(qint64, seconds),
                              Q_ARG(qint32, nanoseconds));
}

void TavrixClient::stepPlayback(qint64 seconds, qint32 nanoseconds)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::stepPlayback")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doStepPlayback", Qt::QueuedConnection, Q_ARG(qint64, seconds),
                              Q_ARG(qint32, nanoseconds));
}

void TavrixClient::replay()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::replay")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doReplay", Qt::QueuedConnection);
}

// Runs from the event loop and hands the transport two callbacks, one for an answer and one for a
// status. Both capture the bare this pointer and read running first, so the client object must
// still exist whenever a callback runs; once running is false they emit nothing.
void TavrixClient::doStartLive()
{
    transport->requestStartPlay(
        [this](bool result) {
            if (running) {
                Q_EMIT liveStarted(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            // An OK status is no failure, so it must not produce a liveStarted(false).
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            // Directly connected listeners learn the outcome before the failure is posted with its
            // title.
            Q_EMIT liveStarted(false, statusMessage(status));
            postCommandFailure(this, 2, "Start Location Error", status);
        },
        protobuf::LIVE, std::string());
}

// Shares requestStartPlay with doStartLive; the mode and the dataset name passed at the end are
// what make it a playback start.
void TavrixClient::doStartPlayback(QString dataset_name)
{
    transport->requestStartPlay(
        [this](bool result) {
            if (running) {
                // A false result is an answer, not a transport failure: it goes out with an empty
                // error text and nothing is posted.
                Q_EMIT playbackStarted(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackStarted(false, statusMessage(status));
            postCommandFailure(this, 2, "Playback Start Error", status);
        },
        protobuf::PLAYBACK, dataset_name.toStdString());
}

// Sends the same requestStopPlay as doStopPlayback, with no mode to tell them apart. Only the
// signal emitted and the handling of a failure differ.
void TavrixClient::doStopLive()
{
    transport->requestStopPlay(
        [this](bool result) {
            if (running) {
                Q_EMIT liveStopped(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            Q_EMIT liveStopped(false, statusMessage(status));
            // A failed live stop goes to the log as a warning only; unlike the other failures in
            // this file it does not pass through postCommandFailure.
            logger.warnStream() << grpcStatusText(status);
        });
}

void TavrixClient::doStopPlayback()
{
    transport->requestStopPlay(
        [this](bool result) {
            if (running) {
                Q_EMIT playbackStopped(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.error_code() == grpc::StatusCode::OK) {
                return;
            }
            Q_EMIT playbackStopped(false, statusMessage(status));
            // Stop and replay failures pass LEVEL_BY_CODE, where the remaining posted playback
            // failures pass the fixed level 2.
            postCommandFailure(this, LEVEL_BY_CODE, "Playback Stop Error", status);
        });
}

void TavrixClient::doSpeedUpPlayback()
{
    transport->requestSpeedUpPlayback(
        [this](bool result) {
            if (running) {
                Q_EMIT playbackSpeededUp(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackSpeededUp(false, statusMessage(status));
            postCommandFailure(this, 2, "Playback Speed Up Error", status);
        });
}

void TavrixClient::doSlowDownPlayback()
{
    transport->requestSlowDownPlayback(
        [this](bool result) {
            if (running) {
                Q_EMIT playbackSlowedDown(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackSlowedDown(false, statusMessage(status));
            postCommandFailure(this, 2, "Playback Slow Down Error", status);
        });
}

// Reports through two signals: playbackPaused carries the outcome of this command with its error
// text, while playbackPausedOnServer carries the paused state, which doResumePlayback and doReplay
// update too.
void TavrixClient::doPausePlayback()
{
    transport->requestPausePlayback(
        [this](bool result) {
            if (!running) {
                return;
            }
            Q_EMIT playbackPaused(result, QString());
            // For a pause the result and the state agree: true means paused, false means not
            // paused.
            Q_EMIT playbackPausedOnServer(result);
            logger.traceStream() << "Request Pause Playback :" << (result ? "succeeded" : "failed");
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackPaused(false, statusMessage(status));
            // A failed pause also reports the state, as not paused, so both signals fire on either
            // path.
            Q_EMIT playbackPausedOnServer(false);
            postCommandFailure(this, 2, "Playback Pause Error", status);
        });
}

void TavrixClient::doResumePlayback()
{
    transport->requestResumePlayback(
        [this](bool result) {
            if (!running) {
                return;
            }
            Q_EMIT playbackResumed(result, QString());
            // The state is the inverse of the result here: a resume that succeeded (true) reports
            // paused as false, one that was refused (false) reports it as true.
            Q_EMIT playbackPausedOnServer(!result);
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackResumed(false, statusMessage(status));
            // This path leaves playbackPausedOnServer alone, so listeners keep the state they were
            // last given.
            postCommandFailure(this, 2, "Playback Resume Error", status);
        });
}

// The two numbers go to the transport as received, and the answer comes back as playbackSeeked.
void TavrixClient::doSeekPlayback(qlonglong seconds, int nanoseconds)
{
    transport->requestSeekPlayback(
        seconds, nanoseconds,
        [this](bool result) {
            if (running) {
                Q_EMIT playbackSeeked(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackSeeked(false, statusMessage(status));
            postCommandFailure(this, 2, "Playback Seek Error", status);
        });
}

// Built like doSeekPlayback, but through requestStepPlayback and with its own signal, so a
// listener can tell a step from a seek.
void TavrixClient::doStepPlayback(qlonglong seconds, int nanoseconds)
{
    transport->requestStepPlayback(
        seconds, nanoseconds,
        [this](bool result) {
            if (running) {
                Q_EMIT playbackStepped(result, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            Q_EMIT playbackStepped(false, statusMessage(status));
            postCommandFailure(this, 2, "Playback Step Error", status);
        });
}

void TavrixClient::doReplay()
{
    transport->requestReplayPlayback(
        [this](bool result) {
            if (!running) {
                return;
            }
            Q_EMIT playbackReplayed(result, QString());
            // A replay that succeeded leaves playback running, so the state is inverted as in
            // doResumePlayback: true gives paused false, false gives paused true.
            Q_EMIT playbackPausedOnServer(!result);
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // As with resume, a failure reports only the command's outcome and does not touch the
            // paused state.
            Q_EMIT playbackReplayed(false, statusMessage(status));
            postCommandFailure(this, LEVEL_BY_CODE, "Playback Replay Error", status);
        });
}

} // namespace korvanta::tavrix
