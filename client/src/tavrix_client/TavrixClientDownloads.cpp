// Downloads of a recording and of the server's two logs into a local folder.
//
// The transport writes the file: the last part of the name only, inside the
// folder, through a temporary file renamed into place when complete. This
// file turns its callbacks into signals, trace lines and UI messages.
#include "tavrix_client/TavrixClient.h"

#include "tavrix_client/CommandFailure.h"
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/GrpcStatusText.h"

#include <QDir>

namespace korvanta::tavrix {

namespace {

// Sent with each taskCompletePercentage of a recording download. The log downloads further down
// report progress to the trace log only and need no such number.
constexpr int BREC_TASK_SIGNATURE = 1;

// The texts and the file type of one of the two logs.
struct LogKind
{
    protobuf::FileType fileType;
    // Ends in a space because the file name is appended to it directly.
    const char* progressPrefix;
    const char* doneTitle;
    const char* doneText;
    const char* failedTitle;
};

// Both constants have static storage, so the callbacks in downloadLogFile can keep a reference to
// one of them after that method has returned.
const LogKind USER_LOG{protobuf::USER_ACTIVITY_LOG, "Download User Authentication Log ",
                       "User Log File Downloaded",
                       "User log file downloaded: ", "Failed to download User Authentication Log"};
const LogKind ZONE_VIOLATION_LOG{
    protobuf::ZONE_VIOLATION_LOG, "Download Zone Violation Log ",
    "Zone Violation Log File Downloaded",
    "Zone violation log file downloaded: ", "Failed to download Zone Violation Log"};

} // namespace

// Checks the connection in the caller's thread and leaves the request itself to doDownloadBrec,
// which runs later in the event loop of this object's thread. The other public methods here follow
// the same pattern.
void TavrixClient::downloadBrec(const QString& dataset_name, const QString& save_to_path)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::downloadBrec")) {
        return;
    }
    // Qt looks the slot up by this string at run time, so a new name or parameter type of
    // doDownloadBrec must be repeated here; the compiler does not notice a mismatch. The queued
    // call carries copies of both strings.
    QMetaObject::invokeMethod(this, "doDownloadBrec", Qt::QueuedConnection,
                              Q_ARG(QString, dataset_name), Q_ARG(QString, save_to_path));
}

void TavrixClient::downloadUserAuthenticationLog(const QString& file_name,
                                                 const QString& save_to_path)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::downloadUserAuthenticationLog")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doDownloadUserAuthenticationLog", Qt::QueuedConnection,
                              Q_ARG(QString, file_name), Q_ARG(QString, save_to_path));
}

void TavrixClient::downloadZoneViolationLog(const QString& file_name, const QString& save_to_path)
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::downloadZoneViolationLog")) {
        return;
    }
    QMetaObject::invokeMethod(this, "doDownloadZoneViolationLog", Qt::QueuedConnection,
                              Q_ARG(QString, file_name), Q_ARG(QString, save_to_path));
}

void TavrixClient::requestCancelDatasetDownload()
{
    if (!checkConnectionReady("korvanta::tavrix::TavrixClient::requestCancelDatasetDownload")) {
        return;
    }
    // Queued like the start of a download: a cancel requested right after downloadBrec from the
    // same thread runs after doDownloadBrec, not ahead of it.
    QMetaObject::invokeMethod(this, "doRequestCancelDatasetDownload", Qt::QueuedConnection);
}

// Hands the transport four callbacks: progress, result, error status and cancellation. Each tests
// running first, so one that arrives while the client stops emits nothing.
void TavrixClient::doDownloadBrec(QString dataset_name, QString save_to_path)
{
    const std::string name = dataset_name.toStdString();
    transport->requestDownloadBrec(
        name, save_to_path.toStdString(),
        [this, name](std::uint64_t size, float fraction) {
            if (!running) {
                return;
            }
            Q_EMIT taskCompletePercentage(BREC_TASK_SIGNATURE, size, fraction);
            // The fraction is scaled to percent for the log only: 0.25 is traced as 25%, while the
            // signal above carries 0.25.
            logger.traceStream() << "Download Brec " << name << " ETA:" << size << "(bytes) \t"
                                 << static_cast<float>(fraction * 100.0) << "%";
        },
        [this](bool ok) {
            if (running) {
                Q_EMIT datasetDownloaded(ok, QString());
            }
        },
        [this](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // The signal carries the bare message of the status; the text for the user comes from
            // grpcStatusText.
            Q_EMIT datasetDownloaded(false, QString::fromStdString(status.error_message()));
            postFailure(this, 2, "Failed to download recording file",
                        QString::fromStdString(grpcStatusText(status)));
        },
        [this](bool cancelled, const std::string& file) {
            if (!running) {
                return;
            }
            // Both signals go out on each call. With cancelled true, listeners get
            // datasetDownloaded(false) with an empty text first, then
            // datasetDownloadCancelled(true) with the file.
            Q_EMIT datasetDownloaded(!cancelled, QString());
            Q_EMIT datasetDownloadCancelled(cancelled, QString::fromStdString(file));
        });
}

void TavrixClient::doDownloadUserAuthenticationLog(QString file_name, QString save_to_path)
{
    downloadLogFile(file_name, save_to_path, true);
}

void TavrixClient::doDownloadZoneViolationLog(QString file_name, QString save_to_path)
{
    downloadLogFile(file_name, save_to_path, false);
}

// Shared by both logs: userLog selects the texts, the file type for the transport and the signal
// that reports the end.
void TavrixClient::downloadLogFile(const QString& file_name, const QString& save_to_path,
                                   bool userLog)
{
    const LogKind& kind = userLog ? USER_LOG : ZONE_VIOLATION_LOG;
    // The transport writes the log as <folder>/<name>.zip.
    const QString localPath = save_to_path + QDir::separator() + file_name;
    // Captures only this and a bool by value, so the callbacks below can each hold their own copy.
    auto finished = [this, userLog](const QString& path, bool downloaded) {
        if (userLog) {
            Q_EMIT userLogFileDownloaded(path, downloaded);
        } else {
            Q_EMIT zoneViolationLogFileDownloaded(path, downloaded);
        }
    };
    const std::string name = file_name.toStdString();
    transport->requestGetFile(
        name, kind.fileType, save_to_path.toStdString(),
        [this, name, &kind](std::uint64_t size, float fraction) {
            if (running) {
                logger.traceStream() << kind.progressPrefix << name << " ETA:" << size
                                     << "(bytes) \t" << static_cast<float>(fraction * 100.0) << "%";
            }
        },
        [this, localPath, finished, &kind](bool ok, const std::string& reason) {
            if (!running) {
                return;
            }
            // The signal carries the path without the extension, the message adds it: folder /data
            // and name log1 give /data/log1 in the signal and /data/log1.zip in the text.
            finished(localPath, ok);
            if (ok) {
                postUiMessage(0, titleForServer(kind.doneTitle),
                              kind.doneText + localPath + ".zip");
            } else {
                // A file that did not arrive whole is not reported as downloaded.
                postFailure(this, 2, kind.failedTitle,
                            "The download of " + localPath +
                                ".zip failed: " + QString::fromStdString(reason));
            }
        },
        [this, finished, &kind](const grpc::Status& status) {
            if (!running) {
                return;
            }
            // An error status reports an empty path, unlike a failed result above, which still
            // names the local file.
            finished(QString(), false);
            postFailure(this, 2, kind.failedTitle, QString::fromStdString(grpcStatusText(status)));
        },
        [this, finished](bool, const std::string&) {
            // A cancellation ends with the same signal as an error but posts no message.
            if (running) {
                finished(QString(), false);
            }
        });
}

void TavrixClient::doRequestCancelDatasetDownload() { transport->requestCancelDatasetDownload(); }

} // namespace korvanta::tavrix
