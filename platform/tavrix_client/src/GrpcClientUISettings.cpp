// Settings trees, settings templates, publisher and sensor-location sections
// and the AddSettings exchange.
#include "tavrix_client/GrpcClientUI.h"
#include "tavrix_client/SettingsCodec.h"

#include "CallEngine.h"
#include "SectionConversion.h"
#include "UnaryRequest.h"

#include <fstream>
#include <sstream>

namespace korvanta {
namespace tavrix {
namespace grpc_client {

namespace pb = protobuf;
namespace pt = boost::property_tree;
using Stub = CallEngine::Stub;

namespace {

// Passed explicitly by settingsCall(); the other unary requests in this file use the default
// deadline of unaryRequest().
constexpr std::chrono::milliseconds SETTINGS_DEADLINE{30000};
// Given once to the AddSettings worker and again to each PutFile call, so every upload has its own
// two minutes.
constexpr std::chrono::milliseconds ADD_SETTINGS_DEADLINE{120000};
// Payload bytes per message, well below the 4 MB that gRPC accepts in one message by default.
constexpr std::size_t UPLOAD_CHUNK = 64 * 1024;

// Builds the status for input rejected on the client. Callers hand it to engine_->fail(), so a
// local refusal reaches the same error callback as a failed call.
grpc::Status refused(const std::string& reason)
{
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, reason);
}

// Binary mode keeps the bytes as they are on disk. `content` is left alone if the file cannot be
// opened.
bool readWholeFile(const std::string& path, std::string& content)
{
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        return false;
    }
    std::ostringstream buffer;
    buffer << input.rdbuf();
    content = buffer.str();
    // Tests for a read error, not for emptiness. An empty file sets failbit on `buffer` but not
    // badbit on `input`, so it counts as read, with empty content.
    return !input.bad();
}

// Sends the server a bare name instead of a local path: "/data/calib.json" gives "calib.json". A
// path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Sends one file by PutFile and waits for the server to take it.
grpc::Status putFile(Stub& stub, grpc::ClientContext& context, int type, const std::string& path,
                     const std::string& content)
{
    auto stream = stub.PutFile(&context);
    pb::FileChunk chunk;
    auto* info = chunk.mutable_file_info();
    info->set_file_type(static_cast<pb::FileType>(type));
    info->set_file_name(baseName(path));
    info->set_file_size(content.size());
    // Rounds up so that a partial last chunk is counted. 150000 bytes give (150000 + 65535) /
    // 65536 = 3 chunks of 65536, 65536 and 18928 bytes. An empty file gives 0, and then only the
    // file info is sent.
    info->set_chunk_count(
        static_cast<std::uint32_t>((content.size() + UPLOAD_CHUNK - 1) / UPLOAD_CHUNK));
    // The file info goes first, ahead of the data. A false result means the stream is broken: the
    // loop is then skipped or left early, and the reason comes from Finish().
    bool writing = stream->Write(chunk);
    for (std::size_t offset = 0, index = 0; writing && offset < content.size();
         offset += UPLOAD_CHUNK, ++index) {
        chunk.mutable_raw_data()->set_chunk_index(static_cast<std::uint32_t>(index));
        // substr() stops at the end of the content, so the shorter last chunk needs no special
        // case.
        chunk.mutable_raw_data()->set_data(content.substr(offset, UPLOAD_CHUNK));
        writing = stream->Write(chunk);
    }
    // Half-closes the stream before reading. Without it a server that waits for more chunks would
    // not end its side, and the read loop below would hang until the deadline.
    stream->WritesDone();
    pb::FileChunkIndex ack;
    // The acknowledgements are read only to empty the stream before Finish(); their indexes are
    // not compared with what was sent.
    while (stream->Read(&ack)) {
    }
    return stream->Finish();
}

} // namespace

// Shared by getting and setting a settings tree. The bytes are already serialised and go out
// unchanged, so they must be in the stated format; only the format value itself is checked here.
void GrpcClientUI::settingsCall(const std::string& bytes, int command, int format,
                                const std::function<void(const pb::SettingsResponse&)>& reply,
                                const ErrorCallback& error)
{
    // An unsupported format is reported through `error` and nothing is sent.
    if (format != pb::XML_FORMAT && format != pb::JSON_FORMAT) {
        engine_->fail(refused("unknown settings format " + std::to_string(format)), error);
        return;
    }
    pb::SettingsRequest request;
    request.set_command(static_cast<pb::SettingsCommand>(command));
    request.set_format(static_cast<pb::SettingsFormat>(format));
    request.set_stream(bytes);
    unaryRequest<pb::SettingsRequest, pb::SettingsResponse>(
        *engine_, currentChannel(), &Stub::PrepareAsyncSettings, request,
        [reply](pb::SettingsResponse& response) {
            if (reply) {
                reply(response);
            }
        },
        error, SETTINGS_DEADLINE);
}

// Copies the template names out of the response, so the caller may keep the vector. A server
// without templates yields an empty one.
void GrpcClientUI::requestSettingsList(const StringsReply& reply, const ErrorCallback& error)
{
    unaryRequest<pb::Empty, pb::GetSettingsTemplateResponse>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetSettingsTemplateList, pb::Empty(),
        [reply](pb::GetSettingsTemplateResponse& response) {
            if (reply) {
                reply(std::vector<std::string>(response.settings_template().begin(),
                                               response.settings_template().end()));
            }
        },
        error);
}

// Sends serialised settings as the query and parses the answer into a tree. The caller gets either
// the tree through `reply` or one error, and an unparsable answer counts as an error.
void GrpcClientUI::requestGetSettings(const std::string& request, const pb::SettingsFormat& format,
                                      const SettingsReply& reply, const ErrorCallback& error)
{
    // Copied because `format` is a reference that may no longer be valid when the answer arrives.
    const int requested = format;
    settingsCall(
        request, pb::GET_COMMAND, format,
        [reply, error, requested](const pb::SettingsResponse& response) {
            // The response holds one of several alternatives. Anything but the stream, including
            // none at all, is turned into an error instead of an empty tree.
            if (response.response_case() != pb::SettingsResponse::kStream) {
                if (error) {
                    error(badReply("the settings reply carries no settings"));
                }
                return;
            }
            // A format of 0 is what an unset field reads as, so the answer is then taken to be in
            // the format that was asked for.
            const int format = response.format() ? response.format() : requested;
            pt::ptree tree;
            // Parse errors are caught here so that they reach the caller's error callback and do
            // not escape into the code that runs this handler.
            try {
                tree = readSettings(response.stream(), format);
            } catch (const std::exception& e) {
                if (error) {
                    error(badReply(e.what()));
                }
                return;
            }
            // Outside the try block, so an exception thrown by the caller's own callback is not
            // reported as a bad answer.
            if (reply) {
                reply(tree);
            }
        },
        error);
}

// Serialises the tree and continues in the string overload. A tree that cannot be written is
// reported through `error`, not thrown at the caller.
void GrpcClientUI::requestGetSettings(const pt::ptree& request, const pb::SettingsFormat& format,
                                      const SettingsReply& reply, const ErrorCallback& error)
{
    std::string bytes;
    try {
        bytes = writeSettings(request, format);
    } catch (const std::exception& e) {
        engine_->fail(refused(e.what()), error);
        return;
    }
    requestGetSettings(bytes, format, reply, error);
}

// A server that refuses the settings answers with a false result, which goes to `reply`; `error`
// is for calls that fail.
void GrpcClientUI::requestSetSettings(const std::string& request, const pb::SettingsFormat& format,
                                      const BoolReply& reply, const ErrorCallback& error)
{
    settingsCall(
        request, pb::SET_COMMAND, format,
        [reply](const pb::SettingsResponse& response) {
            if (reply) {
                reply(response.result());
            }
        },
        error);
}

// Same steps as the tree overload of requestGetSettings(): serialise first, and send nothing if
// that throws.
void GrpcClientUI::requestSetSettings(const pt::ptree& request, const pb::SettingsFormat& format,
                                      const BoolReply& reply, const ErrorCallback& error)
{
    std::string bytes;
    try {
        bytes = writeSettings(request, format);
    } catch (const std::exception& e) {
        engine_->fail(refused(e.what()), error);
        return;
    }
    requestSetSettings(bytes, format, reply, error);
}

// All or nothing: one publisher with an unknown format discards the whole list and gives an error,
// so a caller never works with a partial one.
void GrpcClientUI::requestGetSettings_Publisher(
    const std::function<void(const PublisherInfoVector&, float)>& reply, const ErrorCallback& error)
{
    pb::GetSettingsRequest request;
    request.set_section(pb::PUBLISHER);
    unaryRequest<pb::GetSettingsRequest, pb::SettingsSectionResponse>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetSettings, request,
        [reply, error](pb::SettingsSectionResponse& response) {
            PublisherInfoVector publishers;
            for (const auto& publisher : response.publishers().publisher()) {
                state::SectionInfo<1> info;
                if (!outputFormatText(publisher.format(), info.format)) {
                    if (error) {
                        error(badReply("publisher \"" + publisher.name() +
                                       "\" has the unknown output format " +
                                       std::to_string(publisher.format())));
                    }
                    return;
                }
                info.name = publisher.name();
                info.port = static_cast<int>(publisher.port());
                info.addDataSize = publisher.add_data_size();
                info.networkByteOrder = publisher.network_byte_order();
                publishers.push_back(info);
            }
            if (reply) {
                reply(publishers, response.publishers().frequency());
            }
        },
        error);
}

// Checks the publishers while building the message and sends it only after the last one passes, so
// a bad entry leaves the server's settings untouched. The request has the same message type that
// requestGetSettings_Publisher() receives.
void GrpcClientUI::requestSetSettings_Publisher(const BoolReply& reply, const ErrorCallback& error,
                                                const PublisherInfoVector& publishers,
                                                float frequency)
{
    pb::SettingsSectionResponse request;
    request.set_section(pb::PUBLISHER);
    auto* section = request.mutable_publishers();
    section->set_frequency(frequency);
    for (const auto& info : publishers) {
        pb::OutputFormat format = pb::NONE;
        // The text must match exactly, in lower case: "json" is accepted, "JSON" is refused.
        if (!outputFormatValue(info.format, format)) {
            engine_->fail(refused("publisher \"" + info.name + "\": unknown output format \"" +
                                  info.format + "\""),
                          error);
            return;
        }
        // Must come before the cast to unsigned below, which would turn -1 into 4294967295. Port 0
        // is let through.
        if (info.port < 0 || info.port > 65535) {
            engine_->fail(refused("publisher \"" + info.name + "\": port " +
                                  std::to_string(info.port) + " is outside 0-65535"),
                          error);
            return;
        }
        auto* publisher = section->add_publisher();
        publisher->set_name(info.name);
        publisher->set_format(format);
        publisher->set_port(static_cast<std::uint32_t>(info.port));
        publisher->set_add_data_size(info.addDataSize);
        publisher->set_network_byte_order(info.networkByteOrder);
    }
    unaryRequest<pb::SettingsSectionResponse, pb::RequestResult>(
        *engine_, currentChannel(), &Stub::PrepareAsyncSetSettings, request,
        [reply](pb::RequestResult& result) {
            if (reply) {
                reply(result.result());
            }
        },
        error);
}

// Like the publisher query, one sensor that cannot be converted discards the whole list.
void GrpcClientUI::requestGetSettings_SensorLocation(
    const std::function<void(const SensorInfoVector&, float)>& reply, const ErrorCallback& error)
{
    pb::GetSettingsRequest request;
    request.set_section(pb::SENSOR_LOCATION);
    unaryRequest<pb::GetSettingsRequest, pb::SettingsSectionResponse>(
        *engine_, currentChannel(), &Stub::PrepareAsyncGetSettings, request,
        [reply, error](pb::SettingsSectionResponse& response) {
            SensorInfoVector sensors;
            for (const auto& sensor : response.sensor_location().sensor()) {
                state::SectionInfo<0> info;
                std::string reason;
                if (!toSensorInfo(sensor, info, reason)) {
                    if (error) {
                        error(badReply(reason));
                    }
                    return;
                }
                sensors.push_back(info);
            }
            if (reply) {
                // The callback's float is a constant zero here, not a value from the server.
                reply(sensors, 0.0f);
            }
        },
        error);
}

// Runs the whole exchange: send the location, wait for READY, upload the files by PutFile, send
// SENT_ALL_DATA, then wait for SUCCESS or FAILED. Input is gathered and files are read before the
// worker starts; the worker returns a function that delivers the outcome.
void GrpcClientUI::requestAddSettings(
    bool singleSensor, const std::string& sensorName, const std::string& sensorIp,
    const std::string& multicastIp, const std::string& sensorModel, const std::string& templateName,
    const std::vector<std::string>& lidars, const std::string& calibrationFilePath,
    const std::string& pelsanSettingsFilePath, const std::string& worldLidarName,
    bool keepLocationSettings, bool keepCameraCalibration, const BoolReply& reply,
    const ErrorCallback& error)
{
    pb::AddSettingsRequest location;
    location.set_client_status(pb::AddSettingsRequest::SENT_LOCATION_INFO);
    // Files to send after the location: type and content, all read up front.
    std::vector<std::pair<int, std::pair<std::string, std::string>>> files;
    // A single sensor uses only its name, addresses, model and template. The lidars, file paths
    // and keep flags are ignored, and `files` stays empty, so no upload follows.
    if (singleSensor) {
        auto* single = location.mutable_single_sensor_loc();
        single->set_settings_template_name(templateName);
        single->set_sensor_name(sensorName);
        single->set_sensor_host(sensorIp);
        single->set_sensor_target_ip(multicastIp);
        single->set_sensor_model(sensorModel);
    } else {
        auto* multi = location.mutable_multi_sensor_loc();
        multi->set_settings_template_name(templateName);
        multi->set_world_lidar_name(worldLidarName);
        for (const auto& lidar : lidars) {
            multi->add_lidars(lidar);
        }
        // These flags announce which files will follow. They use the same emptiness test as the
        // loop below, and the two must stay in step or the server would expect a file that is not
        // sent.
        multi->set_calibration_file_available(!calibrationFilePath.empty());
        multi->set_pelsan_settings_available(!pelsanSettingsFilePath.empty());
        multi->set_keep_location_settings(keepLocationSettings);
        multi->set_keep_camera_calibration(keepCameraCalibration);
        const std::pair<int, std::string> named[] = {
            {pb::CALIBRATION_FILE, calibrationFilePath},
            {pb::PELSAN_SETTINGS_FILE, pelsanSettingsFilePath}};
        for (const auto& file : named) {
            if (file.second.empty()) {
                continue;
            }
            std::string content;
            // An unreadable file ends the request before the server has been contacted.
            if (!readWholeFile(file.second, content)) {
                engine_->fail(refused("cannot read \"" + file.second + "\""), error);
                return;
            }
            files.push_back({file.first, {file.second, std::move(content)}});
        }
    }

    // The worker gets copies and does not capture `this`. Holding the channel also keeps the
    // exchange and its uploads on the same connection if the client's current channel changes
    // meanwhile.
    auto channel = currentChannel();
    auto engine = engine_;
    engine_->worker(
        ADD_SETTINGS_DEADLINE,
        [engine, channel, location, files, reply,
         error](grpc::ClientContext& context) -> std::function<void()> {
            // Wraps a status in a function for the worker to return, so the error callback is not
            // called in the middle of the exchange.
            auto failWith = [error](const grpc::Status& status) -> std::function<void()> {
                return [error, status] {
                    if (error) {
                        error(status);
                    }
                };
            };
            const auto stub = engine->stubFor(channel);
            if (!stub) {
                return failWith(
                    grpc::Status(grpc::StatusCode::UNAVAILABLE, "not connected to the server"));
            }
            auto stream = stub->AddSettings(&context);
            pb::AddSettingsResponse answer;
            // If the write fails, the read is skipped. Finish() then explains why; when it reports
            // OK, the server closed without answering, and an error is made up so that the
            // callback does not receive an OK status.
            if (!stream->Write(location) || !stream->Read(&answer)) {
                const grpc::Status status = stream->Finish();
                return failWith(status.ok() ? badReply("the server did not answer the location")
                                            : status);
            }
            // Any answer other than READY is a refusal. It is delivered as reply(false), unless
            // the stream itself ended with an error.
            if (answer.server_status() != pb::AddSettingsResponse::READY) {
                stream->WritesDone();
                const grpc::Status status = stream->Finish();
                if (!status.ok()) {
                    return failWith(status);
                }
                return [reply] {
                    if (reply) {
                        reply(false);
                    }
                };
            }
            // Each upload is a separate PutFile call on the same channel while the AddSettings
            // stream stays open. The files go one after another, and the first failure ends the
            // exchange.
            for (const auto& file : files) {
                const grpc::Status sent = engine->blocking(
                    channel, ADD_SETTINGS_DEADLINE, [&](Stub& putStub, grpc::ClientContext& put) {
                        return putFile(putStub, put, file.first, file.second.first,
                                       file.second.second);
                    });
                if (!sent.ok()) {
                    // Tells the server to stop waiting for files. The status of this stream is
                    // ignored, because the upload's own error is the one to report.
                    pb::AddSettingsRequest failed;
                    failed.set_client_status(pb::AddSettingsRequest::CLIENT_FAILED);
                    stream->Write(failed);
                    stream->WritesDone();
                    stream->Finish();
                    return failWith(sent);
                }
            }
            pb::AddSettingsRequest done;
            done.set_client_status(pb::AddSettingsRequest::SENT_ALL_DATA);
            // The result is not tested: if the stream is broken, the read loop ends at once and
            // Finish() gives the reason.
            stream->Write(done);
            stream->WritesDone();
            bool answered = false;
            bool success = false;
            // Reads until the server closes the stream and skips other statuses. The last verdict
            // counts, so SUCCESS followed by FAILED gives false.
            while (stream->Read(&answer)) {
                if (answer.server_status() == pb::AddSettingsResponse::SUCCESS ||
                    answer.server_status() == pb::AddSettingsResponse::FAILED) {
                    answered = true;
                    success = answer.server_status() == pb::AddSettingsResponse::SUCCESS;
                }
            }
            const grpc::Status status = stream->Finish();
            // The stream's status outranks the verdict: a SUCCESS is not delivered if the stream
            // then ended with an error.
            if (!status.ok()) {
                return failWith(status);
            }
            if (!answered) {
                return failWith(badReply("the server did not say whether the settings were added"));
            }
            // A FAILED verdict arrives here as reply(false); the error callback is kept for
            // exchanges that broke down.
            return [reply, success] {
                if (reply) {
                    reply(success);
                }
            };
        },
        error);
}

} // namespace grpc_client
} // namespace tavrix
} // namespace korvanta
