// Global enabled states (zones by class, zone log file, event-zone violation
// recording, rules, PTZ) and the violation handling of single event zones.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

namespace korvanta::tavrix {

namespace {

// "<prefix><code>] <message> <details>": the space before the details is
// written even when they are empty, as the screens show it.
QString detailedFailure(const char* prefix, const grpc::Status& status)
{
    // The prefix must end in an opening bracket, which is closed here. Code 5 with message "no
    // zone" and empty details gives "... failed [5] no zone " with the trailing space.
    return QString(prefix) + QString::number(static_cast<int>(status.error_code())) + "] " +
           QString::fromStdString(status.error_message()) + " " +
           QString::fromStdString(status.error_details());
}

// Used for the log line of doSetEventZoneViolation only; the request carries the raw number, also
// where this prints INVALID.
const char* commandName(int command)
{
    switch (command) {
    case 0: return "ADD";
    case 1: return "REMOVE";
    case 2: return "EDIT";
    default: return "INVALID";
    }
}

// Triggers count from 1, unlike commands and actions, so 0 is printed as INVALID.
const char* triggerName(int trigger)
{
    switch (trigger) {
    case 1: return "ENTERED";
    case 2: return "EXITED";
    case 3: return "APPEARANCE";
    case 4: return "DISAPPEARANCE";
    case 5: return "OCCUPIED";
    case 6: return "UNOCCUPIED";
    default: return "INVALID";
    }
}

const char* actionName(int action)
{
    switch (action) {
    case 0: return "START";
    case 1: return "STOP";
    default: return "INVALID";
    }
}

// Must stay equal to the number that commandName prints as EDIT, since doSetEventZoneViolation
// picks its request by it.
constexpr int EDIT_COMMAND = 2;

} // namespace

// The public methods from here to requestPTZEnabledState only check the connection and queue the
// slot of the matching name. The answer comes back as a signal from the callbacks of that slot,
// not as a return value.
void TavrixClient::requestZonesEnabledStatus(uint zoneType)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestZonesEnabledStatus")) {
        return;
    }
    // Q_ARG must name the type as the slot declares it, here uint, or the lookup at run time fails
    // and the slot is not called.
    QMetaObject::invokeMethod(this, "doRequestZonesEnabledStatus", Qt::QueuedConnection,
                              Q_ARG(uint, zoneType));
}

void TavrixClient::setZonesEnabledStatus(uint zoneType, bool on)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::setZonesEnabledStatus")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSetZonesEnabledStatus", Qt::QueuedConnection,
                              Q_ARG(uint, zoneType), Q_ARG(bool, on));
}

void TavrixClient::requestZonesLogToFileEnabledStatus()
{
    if (!checkConnectionReady(
            "korvanta::tavrix::TavrixClient::requestZonesLogToFileEnabledStatus")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestZonesLogToFileEnabledStatus", Qt::QueuedConnection);
}

void TavrixClient::setZonesLogToFileEnabledStatus(bool on)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::setZonesLogToFileEnabledStatus")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSetZonesLogToFileEnabledStatus", Qt::QueuedConnection,
                              Q_ARG(bool, on));
}

void TavrixClient::requestEventZoneViolationEnabledState()
{
    if (!checkConnectionReady(
            "korvanta::tavrix::TavrixClient::requestEventZoneViolationEnabledState")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestEventZoneViolationEnabledState",
                              Qt::QueuedConnection);
}

void TavrixClient::setEventZoneViolationEnabledState(bool on)
{
    if (!checkConnectionReady(
            "korvanta::tavrix::TavrixClient::setEventZoneViolationEnabledState")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doSetEventZoneViolationEnabledState", Qt::QueuedConnection,
                              Q_ARG(bool, on));
}

void TavrixClient::requestRulesEnabledState()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestRulesEnabledState")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestRulesEnabledState", Qt::QueuedConnection);
}

void TavrixClient::requestPTZEnabledState()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestPTZEnabledState")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doRequestPTZEnabledState", Qt::QueuedConnection);
}

// The answer carries the caller's zoneType again, so a listener can tell which class the value
// belongs to when several requests are under way.
void TavrixClient::doRequestZonesEnabledStatus(uint zoneType)
{
    transport->requestGetZonesEnabled(
        static_cast<protobuf::QZoneClass>(zoneType),
        [this, zoneType](bool value) {
            if (running) {
                Q_EMIT zonesEnabled(zoneType, value);
            }
        },
        [this](const grpc::Status& status) {
            // A failed read is only logged: no signal follows, so listeners keep the value they
            // have. The reads of the violation, rules and PTZ settings below do report a failure.
            if (running && !status.ok()) {
                logger.warnStream() << grpcStatusText(status);
            }
        });
}

// Confirms a change by emitting the requested value, which the reply does not contain; its bool
// says only whether the change was made.
void TavrixClient::doSetZonesEnabledStatus(uint zoneType, bool on)
{
    transport->requestSetZonesEnabled(
        static_cast<protobuf::QZoneClass>(zoneType), on,
        [this, zoneType, on](bool result) {
            if (running && result) {
                Q_EMIT zonesEnabled(zoneType, on);
            }
        },
        [this, zoneType, on](const grpc::Status& status) {
            // An OK status is dropped here, so that success is reported by the result callback
            // alone and is not followed by a failure message.
            if (!running || status.ok()) {
                return;
            }
            postFailure(this, 2, "Please start a live/playback dataset first",
                        QString::fromStdString(grpcStatusText(status)));
            // Puts a switch on the screen back after a failure: if turning the zones on fails,
            // zonesEnabled(zoneType, false) goes out. This takes the state before the request to
            // be the opposite of the requested one.
            Q_EMIT zonesEnabled(zoneType, !on);
        });
}

void TavrixClient::doRequestZonesLogToFileEnabledStatus()
{
    transport->requestGetZonesLogToFileEnabled(
        [this](bool value) {
            if (running) {
                Q_EMIT zonesLogToFileEnabled(value);
            }
        },
        [this](const grpc::Status& status) {
            if (running && !status.ok()) {
                logger.warnStream() << grpcStatusText(status);
            }
        });
}

// Same scheme as doSetZonesEnabledStatus, without a zone class: the requested value is emitted on
// success, its opposite on an error.
void TavrixClient::doSetZonesLogToFileEnabledStatus(bool on)
{
    transport->requestSetZonesLogToFileEnabled(
        on,
        [this, on](bool result) {
            if (running && result) {
                Q_EMIT zonesLogToFileEnabled(on);
            }
        },
        [this, on](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postFailure(this, 2, "Please start a live/playback dataset first",
                        QString::fromStdString(grpcStatusText(status)));
            Q_EMIT zonesLogToFileEnabled(!on);
        });
}

// The first argument of the delivered signal tells whether the read succeeded, the second is the
// setting. The rules and PTZ reads below use the same pair.
void TavrixClient::doRequestEventZoneViolationEnabledState()
{
    transport->requestGetEventZoneViolationRecordingEnabled(
        [this](bool value) {
            if (running) {
                Q_EMIT zoneViolationEnabledStateDelivered(true, value);
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            // The level follows the status code here, whereas the failed changes in this file post
            // with the fixed level 2.
            postFailure(
                this, uiLevelByCode(status), "Failed to get Zone Violation Enabled global setting",
                detailedFailure("The request to get Zone Violation Enabled global setting failed [",
                                status));
            // The second false is only a filler; with the first argument false it says nothing
            // about the setting on the server.
            Q_EMIT zoneViolationEnabledStateDelivered(false, false);
        });
}

// Reports through zoneViolationEnabledChanged, not through the delivered signal of the read, so
// listeners can tell a change from an answer to a query.
void TavrixClient::doSetEventZoneViolationEnabledState(bool on)
{
    transport->requestSetEventZoneViolationRecordingEnabled(
        on,
        [this, on](bool result) {
            if (running && result) {
                Q_EMIT zoneViolationEnabledChanged(on);
            }
        },
        [this, on](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postFailure(
                this, 2, "Failed to enable Zone Violation Enabled global setting",
                detailedFailure("The request to set Zone Violation Enabled global setting failed [",
                                status));
            // Emitted after the failure message, with the opposite of the requested value, to undo
            // the switch on the screen.
            Q_EMIT zoneViolationEnabledChanged(!on);
        });
}

void TavrixClient::doRequestRulesEnabledState()
{
    transport->requestGetRulesEnabled(
        [this](bool value) {
            if (running) {
                Q_EMIT rulesEnabledStateDelivered(true, value);
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postFailure(this, uiLevelByCode(status), "Failed to get Rules Enabled global setting",
                        detailedFailure("The request to get Rules Enabled global setting failed [",
                                        status));
            // Sent even though there is no value, so that a listener waiting for the answer learns
            // that the read has ended.
            Q_EMIT rulesEnabledStateDelivered(false, false);
        });
}

void TavrixClient::doRequestPTZEnabledState()
{
    transport->requestGetPTZEnabled(
        [this](bool value) {
            if (running) {
                Q_EMIT PTZEnabledStateDelivered(true, value);
            }
        },
        [this](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postFailure(
                this, uiLevelByCode(status), "Failed to get PTZ Enabled global settings",
                detailedFailure("The request to get PTZ Enabled global setting failed [", status));
            Q_EMIT PTZEnabledStateDelivered(false, false);
        });
}

// Changes either the trigger or the action of one event zone, depending on the command. The whole
// task goes back in the signal, so the receiver can match the outcome to its request and still has
// the old values at hand.
void TavrixClient::doSetEventZoneViolation(EventZoneTriggerSetTask taskData)
{
    logger.infoStream() << "korvanta::tavrix::TavrixClient::doSetEventZoneViolation"
                        << "uuid:" << taskData.uuid.toStdString()
                        << " command:" << commandName(taskData.command)
                        << " trigger: " << triggerName(taskData.trigger)
                        << " triggerOld: " << triggerName(taskData.triggerOld)
                        << " old action:" << actionName(taskData.oldAction)
                        << " new action:" << actionName(taskData.newAction);

    // Shared by both requests below. It captures the task by value because the answer can arrive
    // after this method has returned.
    auto reply = [this, taskData](bool result) {
        if (!running) {
            return;
        }
        if (result) {
            Q_EMIT zoneViolationChanged(taskData);
        } else {
            Q_EMIT zoneViolationChangeFailed(taskData);
        }
    };
    const std::string uuid = taskData.uuid.toStdString();
    if (taskData.command == EDIT_COMMAND) {
        // An edit that keeps its trigger, for example 3 to 3, ends here: nothing is sent and
        // neither outcome signal follows, though the log line above is already written.
        if (taskData.trigger == taskData.triggerOld) {
            return;
        }
        // Only the triggers are sent: an edit from ENTERED to APPEARANCE passes 3 as the new and 1
        // as the old one. The actions of the task play no part in this request.
        transport->requestChangeEventZoneViolationTrigger(
            taskData.command, uuid, taskData.trigger, taskData.triggerOld, reply,
            [this, taskData](const grpc::Status& status) {
                if (!running || status.ok()) {
                    return;
                }
                postFailure(this, 2, "Failed to change Zone Violation Trigger",
                            detailedFailure("The request to change Zone Violation Trigger failed [",
                                            status));
                Q_EMIT zoneViolationChangeFailed(taskData);
            });
        // Keeps an edit from also sending the action request below, which passes the new action
        // before the old one and leaves out triggerOld.
        return;
    }
    // ADD, REMOVE and numbers outside the enumeration alike.
    transport->requestChangeEventZoneViolationAction(
        taskData.command, uuid, taskData.trigger, taskData.newAction, taskData.oldAction, reply,
        [this, taskData](const grpc::Status& status) {
            if (!running || status.ok()) {
                return;
            }
            postFailure(
                this, 2, "Failed to set Zone Violation Action",
                detailedFailure("The request to set Zone Violation Action failed [", status));
            // The same signal as for a refused result in reply, so a listener handles both kinds
            // of failure in one place; only this path also posts a message.
            Q_EMIT zoneViolationChangeFailed(taskData);
        });
}

} // namespace korvanta::tavrix
