// Live and playback control, recordings and recording downloads.
#include "tavrix_client/GrpcClientUI.h"

#include "CallEngine.h"
#include "UnaryRequest.h"

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;
using Stub = CallEngine::Stub;

namespace {

// Blocking calls end well before the command thread's owner stops waiting
// for it (two seconds).
constexpr std::chrono::milliseconds BLOCKING_DEADLINE{1000};

// Stands in for the RPC when the stub taken at the start of a recording call is null.
// blockingCall() reads the channel a second time, so the engine may have one even though the
// earlier stub is empty; without this branch the lambda would dereference null.
grpc::Status notConnected()
{
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, "not connected to the server");
}

// Adapts a BoolReply to the handler type that unaryRequest() takes for RequestResult. An empty
// callback is accepted and the answer is then dropped.
std::function<void(pb::RequestResult&)> resultOf(const GrpcClientUI::BoolReply& reply)
{
    // Captured by value: the caller's callback is a reference that may be gone when the answer
    // arrives.
    return [reply](pb::RequestResult& result) {
        if (reply) {
            reply(result.result());
        }
    };
}

// Counterpart of resultOf() for Playback answers. It passes on just the result flag, so a command
// whose answer carries more, such as the recording list, needs its own handler.
std::function<void(const pb::PlaybackResponse&)>
playbackResult(const GrpcClientUI::BoolReply& reply)
{
    return [reply](const pb::PlaybackResponse& response) {
        if (reply) {
            reply(response.result());
        }
    };
}

} // namespace

// Common path of the playback commands. The reply handler gets the whole response, so each caller
// picks the part it needs: the result flag through playbackResult(), or the list in
// requestBrecList().
void GrpcClientUI::playback(int command, long long seconds, int nanoseconds,
                            const std::string& brecName,
                            const std::function<void(const pb::PlaybackResponse&)>& reply,
                            const ErrorCallback& error)
{
    pb::PlaybackRequest request;
    request.set_cmd(static_cast<pb::PlaybackCommand>(command));
    request.set_brec_name(brecName);
    // Calling mutable_timestamp() creates the submessage, so it is touched only for the commands
    // that use a time. A seek with 12 and 500000000 goes out as 12.5 seconds; for other commands
    // the two arguments are ignored.
    if (command == pb::SEEK || command == pb::STEP) {
        request.mutable_timestamp()->set_seconds(seconds);
        request.mutable_timestamp()->set_nanos(nanoseconds);
    }
    unaryRequest<pb::PlaybackRequest, pb::PlaybackResponse>(
        *engine_, currentChannel(), &Stub::PrepareAsyncPlayback, request,
        [reply](pb::PlaybackResponse& response) {
            if (reply) {
                reply(response);
            }
        },
        error);
}

// The recording name is sent whatever the mode is; an empty name simply goes out empty.
void GrpcClientUI::requestStartPlay(const BoolReply& reply, const ErrorCallback& error,
                                    const pb::ServerMode& mode, const std::string& brecName)
{
    pb::StartPlayRequest request;
    request.set_mode(mode);
    request.set_brec_name(brecName);
    unaryRequest<pb::StartPlayRequest, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncStartPlay, request, resultOf(reply), error);
}

// Stopping is an RPC of its own and not a playback command, so its answer is a RequestResult and
// goes through resultOf().
void GrpcClientUI::requestStopPlay(const BoolReply& reply, const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::RequestResult>(*engine_, currentChannel(),
                                               &Stub::PrepareAsyncStopPlay, pb::Empty(),
                                               resultOf(reply), error);
}

// The zeros and the empty name only fill the parameter list; playback() drops the time for this
// command. The same holds for slow down, pause, resume and replay.
void GrpcClientUI::requestSpeedUpPlayback(const BoolReply& reply, const ErrorCallback& error)
{
    playback(pb::SPEED_UP, 0, 0, "", playbackResult(reply), error);
}

void GrpcClientUI::requestSlowDownPlayback(const BoolReply& reply, const ErrorCallback& error)
{
    playback(pb::SLOW_DOWN, 0, 0, "", playbackResult(reply), error);
}

void GrpcClientUI::requestPausePlayback(const BoolReply& reply, const ErrorCallback& error)
{
    playback(pb::PAUSE, 0, 0, "", playbackResult(reply), error);
}

void GrpcClientUI::requestResumePlayback(const BoolReply& reply, const ErrorCallback& error)
{
    playback(pb::RESUME, 0, 0, "", playbackResult(reply), error);
}

// One of the two commands whose time reaches the server; requestStepPlayback() is the other.
void GrpcClientUI::requestSeekPlayback(long long seconds, int nanoseconds, const BoolReply& reply,
                                       const ErrorCallback& error)
{
    playback(pb::SEEK, seconds, nanoseconds, "", playbackResult(reply), error);
}

void GrpcClientUI::requestStepPlayback(long long seconds, int nanoseconds, const BoolReply& reply,
                                       const ErrorCallback& error)
{
    playback(pb::STEP, seconds, nanoseconds, "", playbackResult(reply), error);
}

void GrpcClientUI::requestReplayPlayback(const BoolReply& reply, const ErrorCallback& error)
{
    playback(pb::REPLAY, 0, 0, "", playbackResult(reply), error);
}

// Reads the list from the response and does not look at its result flag, so a refusal that comes
// with no names reaches the caller as an empty vector. The names are copied out of the message, so
// the caller may keep them.
void GrpcClientUI::requestBrecList(const StringsReply& reply, const ErrorCallback& error)
{
    playback(
        pb::GET_BREC_LIST, 0, 0, "",
        [reply](const pb::PlaybackResponse& response) {
            if (reply) {
                reply(std::vector<std::string>(response.brec_list().begin(),
                                               response.brec_list().end()));
            }
        },
        error);
}

// The one playback command here that fills in the recording name.
void GrpcClientUI::requestSetBrec(const std::string& brecName, const BoolReply& reply,
                                  const ErrorCallback& error)
{
    playback(pb::SET_BREC, 0, 0, brecName, playbackResult(reply), error);
}

void GrpcClientUI::requestResetTrack(const BoolReply& reply, const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::RequestResult>(*engine_, currentChannel(),
                                               &Stub::PrepareAsyncResetTrack, pb::Empty(),
                                               resultOf(reply), error);
}

// Holds the calling thread until the engine returns a status, with a limit of one second. There is
// no error callback: a failure is logged under the name in `what` and shows otherwise only as a
// false return.
bool GrpcClientUI::blockingCall(const char* what,
                                const std::function<grpc::Status(grpc::ClientContext&)>& call)
{
    // The caller's stub is of the channel at the time of its call; without a
    // channel the engine fails the call before `call` runs.
    const grpc::Status status =
        engine_->blocking(currentChannel(), BLOCKING_DEADLINE,
                          [&call](Stub&, grpc::ClientContext& context) { return call(context); });
    // The number is the gRPC status code. UNAVAILABLE is 14, so a call ended by notConnected() is
    // logged as "requestStartRecording failed: [14] not connected to the server".
    if (!status.ok()) {
        getLogger().warn(std::string(what) + " failed: [" + std::to_string(status.error_code()) +
                         "] " + status.error_message());
    }
    return status.ok();
}

// The outcome of blockingCall() is dropped, so a caller learns of a failure only from the log or
// by asking requestIsRecordingOn().
void GrpcClientUI::requestStartRecording()
{
    const auto stub = engine_->stubFor(currentChannel());
    pb::RecordingStatus request;
    request.set_status(pb::START);
    pb::Empty reply;
    // Capturing by reference relies on blockingCall() being synchronous: request, reply and stub
    // are locals of this method. An asynchronous call would need copies.
    blockingCall("requestStartRecording", [&](grpc::ClientContext& context) {
        return stub ? stub->SetRecordingStatus(&context, request, &reply) : notConnected();
    });
}

// Uses the same RPC as starting; only the status in the request differs.
void GrpcClientUI::requestStopRecording()
{
    const auto stub = engine_->stubFor(currentChannel());
    pb::RecordingStatus request;
    request.set_status(pb::STOP);
    pb::Empty reply;
    blockingCall("requestStopRecording", [&](grpc::ClientContext& context) {
        return stub ? stub->SetRecordingStatus(&context, request, &reply) : notConnected();
    });
}

// False means either that the server is not recording or that the call failed, for instance on the
// one-second deadline. The return value alone does not tell these apart.
bool GrpcClientUI::requestIsRecordingOn()
{
    const auto stub = engine_->stubFor(currentChannel());
    pb::RecordingStatus reply;
    const bool ok = blockingCall("requestIsRecordingOn", [&](grpc::ClientContext& context) {
        return stub ? stub->GetRecordingStatus(&context, pb::Empty(), &reply) : notConnected();
    });
    // `ok` is tested first so that a reply left at its defaults by a failed call is not read as an
    // answer.
    return ok && reply.status() == pb::START;
}

// Both outputs are written only on success and keep their old values otherwise, so the caller
// should initialise them before the call.
void GrpcClientUI::requestRecordingParams(std::string& recordPath, unsigned int& compression)
{
    const auto stub = engine_->stubFor(currentChannel());
    pb::RecordingParams reply;
    if (blockingCall("requestRecordingParams", [&](grpc::ClientContext& context) {
            return stub ? stub->GetRecordingParams(&context, pb::Empty(), &reply) : notConnected();
        })) {
        recordPath = reply.record_path();
        compression = reply.compression_level();
    }
}

// Path and compression level travel in one message and both are set each time. To change one of
// them, pass the current value of the other as well.
void GrpcClientUI::requestSetRecordingParams(const std::string& recordPath,
                                             unsigned int compression)
{
    const auto stub = engine_->stubFor(currentChannel());
    pb::RecordingParams request;
    request.set_record_path(recordPath);
    request.set_compression_level(compression);
    pb::Empty reply;
    blockingCall("requestSetRecordingParams", [&](grpc::ClientContext& context) {
        return stub ? stub->SetRecordingParams(&context, request, &reply) : notConnected();
    });
}

// A recording download is a plain requestGetFile() with the recording file type. The adapter drops
// the second argument of the file completion, while progress, error and cancellation are passed
// through unchanged.
void GrpcClientUI::requestDownloadBrec(const std::string& brecName, const std::string& folder,
                                       const ProgressCallback& progress,
                                       const BoolReply& completion, const ErrorCallback& error,
                                       const FileCallback& cancellation)
{
    requestGetFile(
        brecName, pb::RECORDING_BREC_FILE, folder, progress,
        [completion](bool ok, const std::string&) {
            if (completion) {
                completion(ok);
            }
        },
        error, cancellation);
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
