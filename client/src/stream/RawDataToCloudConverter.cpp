#include "stream/RawDataToCloudConverter.h"

#include "stream/CloudVariant.h"
#include "stream/StreamMessageReader.h"
#include "stream/TrackableVariant.h"

#include <logging_manager/LoggingManager.h>
#include <message_board/CyberSecurityContract.h>
#include <stream/tavrix_stream_generated.h>

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string.h>
#include <string>

namespace tavrix_pipeline {

std::atomic<std::uint64_t> RawDataToCloudConverter::decodeWarningCount{0};
std::atomic<std::uint64_t> RawDataToCloudConverter::streamWarningCount{0};
std::atomic<std::uint64_t> RawDataToCloudConverter::slackWarningCount{0};
std::atomic<std::chrono::milliseconds> RawDataToCloudConverter::poolStallWait{POOL_STALL_WAIT};

namespace {

using korvanta::messaging::CyberSecurityContract;

// Offset of the first occurrence of separator in [data + from, data + size), or -1.
int findOne(const char* data, int size, int from, const UuidBytes& separator)
{
    if (size - from < RawDataToCloudConverter::SEPARATOR_SIZE) {
        return -1;
    }
    const void* hit = memmem(data + from, static_cast<std::size_t>(size - from), separator.data(),
                             separator.size());
    return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

template <typename T>
T readLittleEndian(const char* data)
{
    T value = 0;
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
        value = static_cast<T>((value << 8) | static_cast<unsigned char>(data[i]));
    }
    return value;
}

} // namespace

bool RawDataToCloudConverter::throttle(std::atomic<std::uint64_t>& counter)
{
    return counter.fetch_add(1) % WARNING_INTERVAL == 0;
}

RawDataToCloudConverter::RawDataToCloudConverter()
    : cloudSeparator_(uuidBytesFromText(CyberSecurityContract::uuidStrCloudBufSeparator()))
    , encryptedSeparator_(uuidBytesFromText(CyberSecurityContract::uuidStrEncryptedBufSeparator()))
{
    setLogger(LoggingManager::getInstance()
                  .getLogger("TavrixClient")
                  .getSubLogger("RawDataToCloudConverter"));
}

RawDataToCloudConverter::~RawDataToCloudConverter()
{
    // The tasks use the result queue: they must end before the members go.
    dispatcher_.stop();
}

void RawDataToCloudConverter::produce(const QByteArray& newData)
{
    try {
        slack_.append(newData);
        if (awaitingToken_ && slack_.size() - head_ > MAX_SLACK_BYTES) {
            shedFramesAwaitingToken();
        }
        if (slack_.size() - head_ > MAX_SLACK_BYTES) {
            const int uncut = slack_.size() - head_;
            // Whether the uncut bytes hold a separator: frames waiting for
            // room in the pool, or bytes that are no stream at all.
            bool atEncrypted = false;
            const bool frames = nextSeparator(atEncrypted) >= 0;
            if (throttle(slackWarningCount)) {
                if (frames) {
                    qWarning("Data stream: %d bytes of frames waiting for decoding dropped", uncut);
                } else {
                    qWarning("Data stream: %d bytes without a usable frame dropped", uncut);
                }
            }
            uncutBytesDropped_.fetch_add(static_cast<std::uint64_t>(uncut));
            if (!frames) {
                fail(StreamFailure::NoFrames);
            }
            dropSlack();
        } else {
            // Every whole frame is cut now (scheduleDecode waits for room in
            // the pool): frames left for a later block waited for data that a
            // pause or a stall of the stream can hold back for long, after a
            // burst tens of megabytes of them.
            while (cut()) {
            }
            compact();
        }
    } catch (const std::exception& error) {
        logger.warnStream() << "RawDataToCloudConverter::produce slack_.size() ==" << slack_.size()
                            << "new_data.size() ==" << newData.size() << " reason:" << error.what();
        dropSlack();
    } catch (...) {
        logger.warnStream() << "RawDataToCloudConverter::produce (unknown exception)";
        dropSlack();
    }
    bytesAwaitingToken_.store(awaitingToken_ ? static_cast<std::size_t>(slack_.size() - head_) : 0);
    tellFailure();
    reportDrops();
}

void RawDataToCloudConverter::cutFramesAwaitingToken() { produce(QByteArray()); }

void RawDataToCloudConverter::shedFramesAwaitingToken()
{
    // The newest frames are kept: the oldest go until the rest is within
    // the bound. A single frame beyond it is left to the bound's own drop.
    std::uint64_t shed = 0;
    while (slack_.size() - head_ > MAX_SLACK_BYTES) {
        bool atEncrypted = false;
        const int end = frameEnd(atEncrypted);
        if (end < 0) {
            break;
        }
        framesCut_.fetch_add(1);
        ++shed;
        consume(end, atEncrypted);
    }
    if (shed > 0) {
        drop(DropCause::NoKey, shed);
        fail(StreamFailure::NoKey);
        if (throttle(slackWarningCount)) {
            qWarning(
                "Data stream: %llu frames waiting for a security token dropped beyond %d bytes",
                static_cast<unsigned long long>(shed), MAX_SLACK_BYTES);
        }
    }
}

void RawDataToCloudConverter::dropSlack()
{
    slack_.clear();
    head_ = 0;
    scan_ = Scan();
    inFrame_ = false;
    awaitingToken_ = false;
}

void RawDataToCloudConverter::compact()
{
    // The blocks wholly cut go; a decode task may still hold its own share.
    const int moved = slack_.dropBefore(head_);
    if (moved == 0) {
        return;
    }
    head_ -= moved;
    scan_.from = std::max(0, scan_.from - moved);
    if (scan_.hit >= 0) {
        scan_.hit -= moved;
    }
}

int RawDataToCloudConverter::nextSeparator(bool& atEncrypted)
{
    if (scan_.hit < 0) {
        // Only bytes not searched before; the last 15 of them are searched
        // again, as a separator may begin there and end in the next block.
        const int from = std::max(scan_.from, head_);
        const int size = slack_.size();
        scan_.hit =
            slack_.findSeparator(from, cloudSeparator_, encryptedSeparator_, scan_.encrypted);
        if (scan_.hit < 0) {
            scan_.from = std::max(from, size - (SEPARATOR_SIZE - 1));
        }
    }
    atEncrypted = scan_.encrypted;
    return scan_.hit;
}

int RawDataToCloudConverter::frameEnd(bool& atEncrypted)
{
    // The first separator of either kind ends the current frame; the kind of
    // the separator that opened a frame says how it is read. A stray separator
    // of the other kind thus costs only the (empty or damaged) frame it opens.
    return nextSeparator(atEncrypted);
}

void RawDataToCloudConverter::consume(int end, bool atEncrypted)
{
    head_ = end + SEPARATOR_SIZE;
    if (scan_.hit >= 0 && scan_.hit < head_) {
        scan_.hit = -1;
    }
    scan_.from = std::max(scan_.from, head_);
    inFrame_ = true;
    frameEncrypted_ = atEncrypted;
    awaitingToken_ = false;
}

bool RawDataToCloudConverter::cut()
{
    if (slack_.size() - head_ < SEPARATOR_SIZE) {
        return false;
    }
    bool atEncrypted = false;
    const int p = frameEnd(atEncrypted);
    if (p < 0) {
        return false;
    }
    if (inFrame_) {
        const int length = p - head_;
        if (frameEncrypted_) {
            // Decrypted in one piece: a frame across blocks is copied.
            QByteArray joined;
            const char* frame = slack_.contiguous(head_, length);
            if (frame == nullptr) {
                joined = slack_.copy(head_, length);
                frame = joined.constData();
            }
            if (!cutEncrypted(frame, length)) {
                // The frame and those behind it wait for a token; a block
                // arriving after it is stored cuts them.
                awaitingToken_ = true;
                fail(StreamFailure::NoKey);
                return false;
            }
        } else {
            // The task shares the received blocks instead of a copy.
            scheduleDecode(slack_.slices(head_, length), DropCause::Undecodable);
        }
        framesCut_.fetch_add(1);
    }
    consume(p, atEncrypted);
    return true;
}

bool RawDataToCloudConverter::cutEncrypted(const char* frame, int length)
{
    // The ciphertext must lie within the frame's own bytes.
    const std::uint64_t n = length >= 8 ? readLittleEndian<std::uint64_t>(frame) : 0;
    if (n == 0 || n > static_cast<std::uint64_t>(length - 8)) {
        drop(DropCause::BadLength);
        return true;
    }
    // The contract's token at this frame: a login, or a new token, after the
    // stream started takes effect with the next frame.
    const auto token = CyberSecurityContract::instance().getSecurityToken();
    if (!token) {
        return false;
    }
    // A frame is its length field and ciphertext; room for another frame
    // behind them is what a separator damaged on the way leaves.
    if (static_cast<std::uint64_t>(length - 8) - n >= SEPARATOR_SIZE + 9u) {
        drop(DropCause::TrailingBytes);
    }
    if (!decryptHelper_ || decryptHelper_->key() != *token) {
        decryptHelper_ = std::make_shared<DecryptHelper>(*token);
    }
    QByteArray plain = decryptHelper_->decrypt(frame);
    const int at = findOne(plain.constData(), plain.size(), 0, cloudSeparator_);
    if (at < 0) {
        if (throttle(streamWarningCount)) {
            qWarning("Decryption/desrialization: data not found!");
        }
        // Still decoded from its first byte; when that fails too, the token
        // did not fit.
        if (plain.isEmpty()) {
            drop(DropCause::Undecryptable);
            fail(StreamFailure::WrongKey);
        } else {
            const int size = plain.size();
            scheduleDecode({{std::move(plain), 0, size}}, DropCause::Undecryptable);
        }
        return true;
    }
    const int size = plain.size() - at - SEPARATOR_SIZE;
    scheduleDecode({{std::move(plain), at + SEPARATOR_SIZE, size}}, DropCause::Undecodable);
    return true;
}

void RawDataToCloudConverter::scheduleDecode(ReceivedBlocks::Slices frame, DropCause failCause)
{
    // While the pool holds its cap of unfinished tasks, the data thread waits
    // for one to end: a task queued beyond the cap would have the dispatcher
    // cancel those not yet running. A pool that ends none in poolStallWait
    // has stalled: the frame is queued all the same and the backlog gives way
    // to it, as the dispatcher's cap rules.
    dispatcher_.waitForRoom(poolStallWait.load());
    dispatcher_.schedule([this, frame = std::move(frame), failCause]() mutable {
        decodeTask(frame, failCause);
        // Let go of the blocks before the task counts as ended: a buffer of
        // ours is then free to take the next small reads in place.
        frame.clear();
    });
}

void RawDataToCloudConverter::decodeTask(const ReceivedBlocks::Slices& frame, DropCause failCause)
{
    DropCause cause = failCause;
    try {
        std::vector<Bytes> parts;
        parts.reserve(frame.size());
        for (const auto& slice : frame) {
            parts.push_back(Bytes{slice.block.constData() + slice.offset,
                                  static_cast<std::size_t>(slice.length)});
        }
        if (decodeParts(parts.data(), parts.size())) {
            return;
        }
        throw std::runtime_error(" [Unable to deserialize and decompress] ");
    } catch (const std::exception& error) {
        if (dynamic_cast<const FrameTooLarge*>(&error) != nullptr) {
            cause = DropCause::TooLarge;
        }
        if (throttle(streamWarningCount)) {
            logger.warnStream() << "RawDataToCloudConverter cannot deserialize buffer due to "
                                << error.what();
        }
    } catch (...) {
        if (throttle(streamWarningCount)) {
            logger.warnStream()
                << "RawDataToCloudConverter cannot deserialize buffer due to unknown exception";
        }
    }
    drop(cause);
    if (cause == DropCause::Undecryptable) {
        fail(StreamFailure::WrongKey);
    }
}

void RawDataToCloudConverter::drop(DropCause cause, std::uint64_t frames)
{
    dropped_[static_cast<int>(cause)].fetch_add(frames);
}

DropCounts RawDataToCloudConverter::dropCounts() const
{
    DropCounts counts;
    for (std::size_t i = 0; i < counts.frames.size(); ++i) {
        counts.frames[i] = dropped_[i].load();
    }
    counts.frames[static_cast<int>(DropCause::PoolShed)] += dispatcher_.shedCount();
    counts.uncutBytes = uncutBytesDropped_.load();
    return counts;
}

void RawDataToCloudConverter::setFailureListener(FailureListener listener)
{
    failureListener_ = std::move(listener);
}

void RawDataToCloudConverter::rearmFailureNotice() { failureTold_.store(false); }

void RawDataToCloudConverter::setResultListener(ResultListener listener)
{
    resultListener_ = std::move(listener);
}

void RawDataToCloudConverter::fail(StreamFailure failure)
{
    if (!failureTold_.exchange(true)) {
        pendingFailure_.store(static_cast<int>(failure) + 1);
    }
}

void RawDataToCloudConverter::tellFailure()
{
    // Told on the thread of produce, also for failures that a decode task
    // found: the listener's owner stops that thread before it goes away.
    const int pending = pendingFailure_.exchange(0);
    if (pending != 0 && failureListener_) {
        failureListener_(static_cast<StreamFailure>(pending - 1));
    }
}

void RawDataToCloudConverter::reportDrops()
{
    std::unique_lock<std::mutex> lock(reportMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return; // another thread reports
    }
    const auto now = std::chrono::steady_clock::now();
    if (reportedOnce_ && now - lastReport_ < DROP_REPORT_INTERVAL) {
        return;
    }
    const DropCounts counts = dropCounts();
    static const char* const names[] = {
        "dropped while waiting for a security token beyond the byte bound",
        "encrypted with a damaged length",
        "not decryptable with the security token",
        "not decodable",
        "beyond the bounds of one frame",
        "followed by bytes of a frame behind a damaged separator",
        "shed while decoding fell behind",
        "flushed from the result queue nobody took",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<int>(DropCause::Count),
                  "a name for every cause");
    std::string text;
    const auto add = [&text](std::uint64_t n, const char* what) {
        text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    for (std::size_t i = 0; i < counts.frames.size(); ++i) {
        if (const std::uint64_t n = counts.frames[i] - reported_.frames[i]) {
            add(n, names[i]);
        }
    }
    if (const std::uint64_t bytes = counts.uncutBytes - reported_.uncutBytes) {
        add(bytes, "bytes without a usable frame");
    }
    if (text.empty()) {
        return;
    }
    const auto seconds = reportedOnce_
                             ? std::chrono::duration_cast<std::chrono::seconds>(now - lastReport_)
                             : std::chrono::seconds(0);
    reportedOnce_ = true;
    lastReport_ = now;
    reported_ = counts;
    if (seconds.count() > 0) {
        logger.warnStream() << "Data stream frames dropped in the last " << seconds.count()
                            << " s: " << text;
    } else {
        logger.warnStream() << "Data stream frames dropped: " << text;
    }
}

bool RawDataToCloudConverter::decodeFrame(const char* data, std::size_t length)
{
    const Bytes whole{data, length};
    return decodeParts(&whole, 1);
}

bool RawDataToCloudConverter::decodeParts(const Bytes* parts, std::size_t count)
{
    const auto zlibError = []() {
        if (throttle(decodeWarningCount)) {
            qWarning("ZLIB format error");
        }
        return false;
    };
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        length += parts[i].size;
    }
    if (length < 4) {
        return zlibError();
    }
    // The size field may itself lie across two blocks.
    char sizeField[4];
    std::size_t part = 0;
    std::size_t at = 0; // in parts[part]
    for (std::size_t filled = 0; filled < sizeof(sizeField);) {
        if (at == parts[part].size) {
            ++part;
            at = 0;
            continue;
        }
        const std::size_t n = std::min(sizeof(sizeField) - filled, parts[part].size - at);
        std::memcpy(sizeField + filled, parts[part].data + at, n);
        filled += n;
        at += n;
    }
    const std::uint32_t expected = readLittleEndian<std::uint32_t>(sizeField);
    const std::size_t compressed = length - 4;
    if (expected > MAX_UNCOMPRESSED_BYTES || expected > MAX_INFLATE_RATIO * compressed) {
        return zlibError();
    }
    // Each pool thread keeps one inflate block between frames: a fresh block of
    // a frame's size would be faulted in from the kernel on every frame. Not
    // value-initialised: zlib writes every byte that is read afterwards. One
    // byte more than expected, so that a stream inflating to more shows it.
    thread_local std::unique_ptr<std::uint8_t[]> kept;
    thread_local std::size_t keptSize = 0;
    std::unique_ptr<std::uint8_t[]> once;
    std::uint8_t* inflated = nullptr;
    const std::size_t room = std::size_t{expected} + 1;
    if (expected <= KEEP_INFLATE_BYTES) {
        if (keptSize < room || !kept) {
            kept.reset();
            keptSize = 0;
            kept.reset(new std::uint8_t[room]);
            keptSize = room;
        }
        inflated = kept.get();
    } else {
        once.reset(new std::uint8_t[room]);
        inflated = once.get();
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return zlibError();
    }
    stream.next_out = inflated;
    stream.avail_out = static_cast<uInt>(room);
    int status = Z_OK;
    // The parts in turn; a frame's part is far below uInt's range, as a
    // block is a QByteArray's.
    for (; part < count && status == Z_OK; ++part, at = 0) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[part].data + at));
        stream.avail_in = static_cast<uInt>(parts[part].size - at);
        while (stream.avail_in > 0 && status == Z_OK) {
            status = inflate(&stream, Z_NO_FLUSH);
        }
    }
    const std::size_t consumed = stream.total_in;
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != expected) {
        return zlibError();
    }
    // Bytes after the compressed data are ignored; as many as a frame takes
    // are what a separator damaged on the way leaves: the frame behind it is lost.
    const bool frameBehind = compressed - consumed >= static_cast<std::size_t>(SEPARATOR_SIZE + 4);
    flatbuffers::Verifier verifier(inflated, expected);
    if (!tavrix::stream::VerifyStreamMessageBuffer(verifier)) {
        if (throttle(decodeWarningCount)) {
            qWarning("Malformed stream message: offsets or lengths outside its buffer");
        }
        return false;
    }
    const auto* message = tavrix::stream::GetStreamMessage(inflated);
    switch (message->message_type()) {
    case tavrix::stream::StreamMessageType_PointCloudMessage:
        if (const auto* cloud = message->message_as_PointCloudMessage()) {
            std::size_t count = 0;
            if (const auto* points = cloud->points()) {
                count = std::max(points->positions() ? points->positions()->size() : 0u,
                                 points->intensities() ? points->intensities()->size() : 0u);
            }
            if (count > MAX_FRAME_POINTS) {
                throw FrameTooLarge("frame refused: " + std::to_string(count) +
                                    " points, more than the " + std::to_string(MAX_FRAME_POINTS) +
                                    " one frame may hold");
            }
            pushCloud(readPointCloud(*cloud));
            if (frameBehind) {
                drop(DropCause::TrailingBytes);
            }
            return true;
        }
        break;
    case tavrix::stream::StreamMessageType_TrackableListMessage:
        if (const auto* list = message->message_as_TrackableListMessage()) {
            const std::size_t count = list->trackables() ? list->trackables()->size() : 0;
            if (count > MAX_FRAME_TRACKABLES) {
                throw FrameTooLarge("frame refused: " + std::to_string(count) +
                                    " tracked objects, more than the " +
                                    std::to_string(MAX_FRAME_TRACKABLES) + " one frame may hold");
            }
            pushTrackables(readTrackables(*list));
            if (frameBehind) {
                drop(DropCause::TrailingBytes);
            }
            return true;
        }
        break;
    default: break;
    }
    if (throttle(decodeWarningCount)) {
        qWarning("Could not detect the message");
    }
    return false;
}

template <typename Result, typename Payload>
void RawDataToCloudConverter::push(Payload&& payload, std::size_t bytes)
{
    // A decoded frame ends a failure episode: the next failure is told again.
    failureTold_.store(false);
    auto result = std::make_unique<Result>(std::move(payload));
    VariantList dropped; // destroyed after the lock is released
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        if (results_.size() < MAX_QUEUED_RESULTS && queuedBytes_ + bytes <= MAX_QUEUED_BYTES) {
            results_.push_back(std::move(result));
            queuedBytes_ += bytes;
        } else {
            // Nobody takes results: the stale backlog and the new one go.
            dropped.swap(results_);
            queuedBytes_ = 0;
            drop(DropCause::QueueFlushed, dropped.size() + 1);
            return;
        }
    }
    if (resultListener_) {
        resultListener_();
    }
}

void RawDataToCloudConverter::pushCloud(StreamCloud&& cloud)
{
    const std::size_t bytes =
        sizeof(CloudVariant) +
        cloud.size() * (sizeof(StreamCloudPoint) + sizeof(StreamCloudIntensity)) +
        cloud.header().get<korvanta::kcl::SensorID>().value.size();
    push<CloudVariant>(std::move(cloud), bytes);
}

void RawDataToCloudConverter::pushTrackables(Trackables&& trackables)
{
    // Five map nodes per object with the object's texts.
    constexpr std::size_t BYTES_PER_OBJECT = 450;
    const std::size_t bytes = sizeof(TrackableVariant) + trackables.size() * BYTES_PER_OBJECT;
    push<TrackableVariant>(std::move(trackables), bytes);
}

void RawDataToCloudConverter::waitForDecoding() { dispatcher_.waitUntilIdle(); }

VariantList RawDataToCloudConverter::takeResults()
{
    VariantList taken;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        taken.swap(results_);
        queuedBytes_ = 0;
    }
    reportDrops();
    return taken;
}

void RawDataToCloudConverter::reset()
{
    VariantList dropped;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        dropped.swap(results_);
        queuedBytes_ = 0;
    }
    dispatcher_.forgetTasks();
}

} // namespace tavrix_pipeline
