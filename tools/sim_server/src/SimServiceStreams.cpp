// The streaming procedures of the simulated server.
#include "SimService.h"

#include <algorithm>
#include <numeric>

namespace korvanta {
namespace tavrix {
namespace sim {

namespace pb = protobuf;

SimService::St SimService::SwitchToConfigMode(Ctx* c, Rw<pb::Empty>* stream)
{
    // There is no AnswerGuard here or in PubSub, unlike the other streams: both stay open as long
    // as the client likes, and are not counted as being answered meanwhile.
    StreamGuard guard(core_, c);
    pb::Empty request;
    // The client left without asking for anything, so there is no request to log or to answer.
    if (!stream->Read(&request)) {
        return St::OK;
    }
    SimLogEntry logged(core_, "SwitchToConfigMode", request);
    St status;
    bool decline = false;
    if (!core_.prelude(c, "SwitchToConfigMode", status, decline, logged)) {
        return status;
    }
    // One configuration client at a time; a second one is declined.
    if (decline || !core_.takeLease()) {
        return St::OK;
    }
    // This single message is the grant. The log entry is written right after it, as the handler
    // may now stay in the loop below for a long time.
    stream->Write(pb::Empty());
    logged.write();
    // The lease lasts until the client half-closes (or goes away).
    while (stream->Read(&request)) {
    }
    // Reached on a half-close and on a cancellation alike, and placed before the cancellation
    // check so that neither way out keeps the lease.
    core_.releaseLease();
    if (c->IsCancelled()) {
        return St(grpc::StatusCode::CANCELLED, "configuration lease cancelled");
    }
    return St::OK;
}

SimService::St
SimService::PubSub(Ctx* c, grpc::ServerReaderWriter<pb::PubSubResponse, pb::PubSubRequest>* stream)
{
    StreamGuard guard(core_, c);
    auto subscriber = std::make_shared<SimSubscriber>();
    // A plain pointer to a stream that gRPC owns and that is valid only while this handler runs.
    // Every way out of the loop must therefore lead to removeSubscriber below.
    subscriber->stream = stream;
    core_.addSubscriber(subscriber);
    pb::PubSubRequest request;
    while (stream->Read(&request)) {
        // Logged once subscribed (at the end of the turn), so that a push
        // made after the line reaches the stream.
        SimLogEntry logged(core_, "PubSub", request);
        std::chrono::milliseconds delay{0};
        {
            // The delay is read anew for each topic, and the lock is released before sleeping so
            // that other handlers can go on.
            std::lock_guard<std::mutex> lock(core_.stateMutex);
            delay = core_.subscriptionDelay;
        }
        if (delay.count() > 0 && !core_.sleepCancellable(c, delay))
            break;
        core_.subscribe(subscriber, request.topic());
        // Comes after subscribe, so this subscriber already has the topic when the failures are
        // pushed.
        if (request.topic() == pb::SERVER_MESSAGE)
            pushSensorAuthFailures(core_);
        if (request.topic() == pb::SERVER_STATE) {
            // A new subscriber learns the state at once, as after any change;
            // a fault of "PubSub.ServerState" delays or withholds that (the
            // later pushes still reach it).
            grpc::Status faulted;
            bool unused = false;
            // A fault ends this turn only: the topic stays subscribed and the loop reads the next
            // request. The status is not returned, since that would close the whole stream.
            if (!core_.prelude(c, "PubSub.ServerState", faulted, unused, logged))
                continue;
            pb::PubSubResponse response;
            response.set_topic(pb::SERVER_STATE);
            {
                std::lock_guard<std::mutex> lock(core_.stateMutex);
                *response.mutable_server_state() = core_.state.serverState;
            }
            // gRPC allows one Write at a time on a stream, and pushes from other threads may use
            // this one. The state was copied in the block above, so stateMutex is no longer held
            // while waiting here.
            std::lock_guard<std::mutex> write(subscriber->writeMutex);
            stream->Write(response);
        }
    }
    core_.removeSubscriber(subscriber);
    return St::OK;
}

SimService::St SimService::GetFile(Ctx* c, Rw<pb::FileChunk>* stream)
{
    AnswerGuard answering(core_);
    StreamGuard guard(core_, c);
    pb::FileChunk request;
    if (!stream->Read(&request)) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "no file requested");
    }
    SimLogEntry logged(core_, "GetFile", request);
    St status;
    // The prelude wants a result flag, but a file transfer has no result field to show it in.
    // PutFile does the same.
    bool ignored = false;
    if (!core_.prelude(c, "GetFile", status, ignored, logged)) {
        return status;
    }
    if (!request.has_file_info()) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "the first message must describe the file");
    }
    std::string data;
    std::size_t chunkSize = 0;
    SimFileFault fault = SimFileFault::None;
    std::chrono::milliseconds chunkDelay{0};
    {
        // The contents and the fault settings are copied together, so one transfer stays
        // consistent even if they change meanwhile, and the lock is not held during the slow
        // sending.
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        auto found = core_.state.files.find(
            {request.file_info().file_type(), request.file_info().file_name()});
        if (found == core_.state.files.end()) {
            return St(grpc::StatusCode::NOT_FOUND,
                      "no such file: " + request.file_info().file_name());
        }
        data = found->second;
        // At least 1, because the chunk count is found by dividing by this size.
        chunkSize = std::max<std::size_t>(1, core_.state.chunkSize);
        fault = core_.fileFault;
        chunkDelay = core_.chunkDelay;
    }

    // Rounds up: 10 bytes in chunks of 4 give (10 + 3) / 4 = 3 chunks, of 4, 4 and 2 bytes. An
    // empty file gives 0 chunks.
    const std::uint32_t count =
        static_cast<std::uint32_t>((data.size() + chunkSize - 1) / chunkSize);
    // The indexes to send, in sending order. Some faults below alter this list while the announced
    // chunk count stays as it is.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    pb::FileChunk info;
    info.mutable_file_info()->set_file_type(request.file_info().file_type());
    info.mutable_file_info()->set_file_name(request.file_info().file_name());
    // The comparison adds 1 for WrongSize and 0 otherwise, so a 10 byte file is then announced as
    // 11.
    info.mutable_file_info()->set_file_size(data.size() + (fault == SimFileFault::WrongSize));
    info.mutable_file_info()->set_chunk_count(count);
    switch (fault) {
    case SimFileFault::MissingChunk:
        // An empty file has no chunk to leave out, so one is announced that does not come.
        if (count == 0) {
            info.mutable_file_info()->set_chunk_count(1);
        } else {
            // Drops the second chunk, or the only one: with 3 chunks index 1 goes, with 1 chunk
            // index 0.
            order.erase(order.begin() + std::min<std::uint32_t>(1, count - 1));
        }
        break;
    case SimFileFault::OutOfOrder:
        if (count >= 2) {
            std::swap(order[0], order[1]);
        }
        break;
    // Adds an index one past the last; 3 announced chunks are followed by a fourth with index 3.
    case SimFileFault::Oversized: order.push_back(count); break;
    default: break;
    }
    if (!stream->Write(info)) {
        return St(grpc::StatusCode::CANCELLED, "client went away");
    }
    // The download has begun: a test may cancel it midway from here.
    logged.write();
    std::size_t sent = 0;
    for (std::uint32_t index : order) {
        // Counts chunks already sent: with 5 chunks the stream ends after 2, with 1 chunk before
        // the first.
        if (fault == SimFileFault::DropMidway && sent == order.size() / 2) {
            return St(grpc::StatusCode::UNAVAILABLE, "file stream dropped");
        }
        if (chunkDelay.count() > 0 && !core_.sleepCancellable(c, chunkDelay)) {
            return St(grpc::StatusCode::CANCELLED, "file transfer cancelled");
        }
        pb::FileChunk chunk;
        chunk.mutable_raw_data()->set_chunk_index(index);
        // An index below the count takes its slice of the file, and substr shortens the last one.
        // Only the added index of Oversized gets the filler text.
        chunk.mutable_raw_data()->set_data(
            index < count ? data.substr(std::size_t(index) * chunkSize, chunkSize) : "extra");
        if (!stream->Write(chunk)) {
            return St(grpc::StatusCode::CANCELLED, "client went away");
        }
        ++sent;
    }
    return St::OK;
}

SimService::St
SimService::PutFile(Ctx* c, grpc::ServerReaderWriter<pb::FileChunkIndex, pb::FileChunk>* stream)
{
    AnswerGuard answering(core_);
    StreamGuard guard(core_, c);
    pb::FileChunk message;
    if (!stream->Read(&message) || !message.has_file_info()) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "the first message must describe the file");
    }
    SimLogEntry logged(core_, "PutFile", message);
    St status;
    bool ignored = false;
    if (!core_.prelude(c, "PutFile", status, ignored, logged)) {
        return status;
    }
    // Type and name are taken now because the loop reads the next messages into the same object.
    // The upload stays local until it is complete, so a broken one leaves no trace in the state.
    SimUpload upload;
    upload.type = message.file_info().file_type();
    upload.name = message.file_info().file_name();
    std::uint32_t expected = 0;
    while (stream->Read(&message)) {
        // Indexes must run 0, 1, 2 and so on. After chunk 0, expected is 1, so a chunk 2 or a
        // repeated chunk 0 ends the upload.
        if (!message.has_raw_data() || message.raw_data().chunk_index() != expected) {
            return St(grpc::StatusCode::INVALID_ARGUMENT, "chunk out of order");
        }
        upload.data += message.raw_data().data();
        pb::FileChunkIndex ack;
        // Acknowledges the index just received, then moves on to the next.
        ack.set_chunk_index(expected++);
        stream->Write(ack);
    }
    // Read returns false both when the client has finished and when the call was cancelled.
    // Without this check a cancelled upload would be stored as a complete one.
    if (c->IsCancelled()) {
        return St(grpc::StatusCode::CANCELLED, "upload cancelled");
    }
    std::lock_guard<std::mutex> lock(core_.stateMutex);
    core_.state.uploads.push_back(std::move(upload));
    return St::OK;
}

SimService::St SimService::AddSettings(
    Ctx* c, grpc::ServerReaderWriter<pb::AddSettingsResponse, pb::AddSettingsRequest>* stream)
{
    AnswerGuard answering(core_);
    StreamGuard guard(core_, c);
    pb::AddSettingsRequest request;
    if (!stream->Read(&request)) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "no location sent");
    }
    SimLogEntry first(core_, "AddSettings", request);
    St status;
    // An injected failure does not stop the exchange: READY is still sent, and the flag is used
    // only for the final status.
    bool fail = false;
    if (!core_.prelude(c, "AddSettings", status, fail, first)) {
        return status;
    }
    if (request.LocationInfo_case() == pb::AddSettingsRequest::LOCATIONINFO_NOT_SET) {
        return St(grpc::StatusCode::INVALID_ARGUMENT, "the first message must carry a location");
    }
    {
        std::lock_guard<std::mutex> lock(core_.stateMutex);
        // Keeps the first message only; the later ones are logged but not stored.
        core_.state.lastAddSettings = request;
    }
    pb::AddSettingsResponse response;
    response.set_server_status(pb::AddSettingsResponse::READY);
    stream->Write(response);
    // Written now, since this entry would otherwise wait until the whole exchange has ended.
    first.write();
    bool complete = false;
    // Testing complete first ends the loop after the final status, without waiting for another
    // message.
    while (!complete && stream->Read(&request)) {
        // Logged at the end of the turn: the last message once its outcome
        // is written.
        SimLogEntry logged(core_, "AddSettings", request);
        complete = request.client_status() == pb::AddSettingsRequest::SENT_ALL_DATA;
        if (request.client_status() == pb::AddSettingsRequest::CLIENT_FAILED) {
            return St(grpc::StatusCode::ABORTED, "the client gave up");
        }
        if (complete) {
            response.set_server_status(fail ? pb::AddSettingsResponse::FAILED
                                            : pb::AddSettingsResponse::SUCCESS);
            stream->Write(response);
        }
    }
    // The stream ended before SENT_ALL_DATA, so no final status was written and the call must not
    // end with OK.
    if (!complete) {
        return St(grpc::StatusCode::ABORTED, "the client did not send all data");
    }
    return St::OK;
}

} // namespace sim
} // namespace tavrix
} // namespace korvanta
