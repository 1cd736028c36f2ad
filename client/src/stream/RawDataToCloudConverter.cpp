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

namespace tavrix_pipeline {

std::atomic<std::uint64_t> RawDataToCloudConverter::decodeWarningCount{0};
std::atomic<std::uint64_t> RawDataToCloudConverter::streamWarningCount{0};
std::atomic<std::uint64_t> RawDataToCloudConverter::slackWarningCount{0};

namespace {

using korvanta::messaging::CyberSecurityContract;

// Offset of the first occurrence of separator in [data + from, data + size), or -1.
int findSeparator(const char* data, int size, int from, const UuidBytes& separator)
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
        if (slack_.size() > MAX_SLACK_BYTES) {
            if (throttle(slackWarningCount)) {
                qWarning("Data stream: %d bytes without a usable frame dropped", slack_.size());
            }
            dropSlack();
            return;
        }
        // A block cuts its first complete frame, and further ones while the
        // pool has room for them: sensors' frames often arrive several to a
        // read, and leaving all but one in slack_ let the backlog grow until
        // the bound dropped it. Frames beyond the pool's room wait for the
        // next block rather than cancel the tasks in flight.
        if (cut()) {
            while (dispatcher_.hasRoom() && cut()) {
            }
        }
    } catch (const std::exception& error) {
        logger.warnStream() << "RawDataToCloudConverter::produce slack_.size() ==" << slack_.size()
                            << "new_data.size() ==" << newData.size() << " reason:" << error.what();
        dropSlack();
    } catch (...) {
        logger.warnStream() << "RawDataToCloudConverter::produce (unknown exception)";
        dropSlack();
    }
}

void RawDataToCloudConverter::dropSlack()
{
    // clear() rather than resize(0): a dropped slack_ may be large.
    slack_.clear();
    searchFrom_ = 0;
    inFrame_ = false;
}

bool RawDataToCloudConverter::cut()
{
    const char* data = slack_.constData();
    const int size = slack_.size();
    if (size < SEPARATOR_SIZE) {
        return false;
    }
    // An encrypted separator anywhere in slack_ wins over a plain one.
    bool encrypted = true;
    int p = findSeparator(data, size, searchFrom_, encryptedSeparator_);
    if (p < 0) {
        encrypted = false;
        p = findSeparator(data, size, searchFrom_, cloudSeparator_);
    }
    if (p < 0) {
        // The next search resumes where a separator may still begin.
        searchFrom_ = size - (SEPARATOR_SIZE - 1);
        return false;
    }
    searchFrom_ = p;

    if (inFrame_) {
        if (!encrypted) {
            // The task takes the received bytes as they are; only what follows
            // the separator is copied into a new slack_, sized for the next frame.
            QByteArray frame = std::move(slack_);
            slack_ = QByteArray();
            slack_.reserve(std::max(size - p - SEPARATOR_SIZE, p + SEPARATOR_SIZE));
            slack_.append(frame.constData() + p + SEPARATOR_SIZE, size - p - SEPARATOR_SIZE);
            scheduleDecode(std::move(frame), 0, p);
            searchFrom_ = 0;
            inFrame_ = true;
            return true;
        } else {
            if (!decryptHelper_) {
                const auto token = CyberSecurityContract::instance().getSecurityToken();
                if (token) {
                    decryptHelper_ = std::make_shared<DecryptHelper>(*token);
                }
            }
            if (!decryptHelper_) {
                return false; // the frame waits in slack_ for a token
            }
            // The frame is the bytes before the separator: its ciphertext must
            // lie within them.
            const std::uint64_t n = p >= 8 ? readLittleEndian<std::uint64_t>(data) : 0;
            if (n != 0 && n <= static_cast<std::uint64_t>(p - 8)) {
                QByteArray plain = decryptHelper_->decrypt(data);
                const int at = findSeparator(plain.constData(), plain.size(), 0, cloudSeparator_);
                if (at < 0) {
                    if (throttle(streamWarningCount)) {
                        qWarning("Decryption/desrialization: data not found!");
                    }
                    dropSlack();
                    if (!plain.isEmpty()) {
                        const int length = plain.size();
                        scheduleDecode(std::move(plain), 0, length);
                    }
                    return false;
                }
                const int length = plain.size() - at - SEPARATOR_SIZE;
                scheduleDecode(std::move(plain), at + SEPARATOR_SIZE, length);
            }
        }
    }
    slack_.remove(0, p + SEPARATOR_SIZE);
    searchFrom_ = 0;
    inFrame_ = true;
    return true;
}

void RawDataToCloudConverter::scheduleDecode(QByteArray buffer, int offset, int length)
{
    dispatcher_.schedule([this, buffer = std::move(buffer), offset, length]() {
        decodeTask(buffer, offset, length);
    });
}

void RawDataToCloudConverter::decodeTask(const QByteArray& buffer, int offset, int length)
{
    try {
        if (!decodeFrame(buffer.constData() + offset, static_cast<std::size_t>(length))) {
            throw std::runtime_error(" [Unable to deserialize and decompress] ");
        }
    } catch (const std::exception& error) {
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
}

bool RawDataToCloudConverter::decodeFrame(const char* data, std::size_t length)
{
    const auto zlibError = []() {
        if (throttle(decodeWarningCount)) {
            qWarning("ZLIB format error");
        }
        return false;
    };
    if (length < 4) {
        return zlibError();
    }
    const std::uint32_t expected = readLittleEndian<std::uint32_t>(data);
    const std::size_t compressed = length - 4;
    if (expected > MAX_UNCOMPRESSED_BYTES || expected > MAX_INFLATE_RATIO * compressed) {
        return zlibError();
    }
    // Each pool thread keeps one inflate block between frames: a fresh block of
    // a frame's size would be faulted in from the kernel on every frame. Not
    // value-initialised: zlib writes every byte that is read afterwards.
    thread_local std::unique_ptr<std::uint8_t[]> kept;
    thread_local std::size_t keptSize = 0;
    std::unique_ptr<std::uint8_t[]> once;
    std::uint8_t* inflated = nullptr;
    if (expected <= KEEP_INFLATE_BYTES) {
        if (keptSize < expected || !kept) {
            kept.reset();
            keptSize = 0;
            kept.reset(new std::uint8_t[expected == 0 ? 1 : expected]);
            keptSize = expected;
        }
        inflated = kept.get();
    } else {
        once.reset(new std::uint8_t[expected]);
        inflated = once.get();
    }
    uLongf inflatedLength = expected;
    const int status =
        uncompress(inflated, &inflatedLength, reinterpret_cast<const Bytef*>(data + 4),
                   static_cast<uLong>(compressed));
    if (status != Z_OK || inflatedLength != expected) {
        return zlibError();
    }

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
            pushCloud(readPointCloud(*cloud));
            return true;
        }
        break;
    case tavrix::stream::StreamMessageType_TrackableListMessage:
        if (const auto* list = message->message_as_TrackableListMessage()) {
            pushTrackables(readTrackables(*list));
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
void RawDataToCloudConverter::push(Payload&& payload)
{
    auto result = std::make_unique<Result>(std::move(payload));
    VariantList dropped; // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(resultsMutex_);
    if (results_.size() < MAX_QUEUED_RESULTS) {
        results_.push_back(std::move(result));
    } else {
        // Nobody takes results: the stale backlog and the new one go.
        dropped.swap(results_);
    }
}

void RawDataToCloudConverter::pushCloud(StreamCloud&& cloud)
{
    push<CloudVariant>(std::move(cloud));
}

void RawDataToCloudConverter::pushTrackables(Trackables&& trackables)
{
    push<TrackableVariant>(std::move(trackables));
}

VariantList RawDataToCloudConverter::takeResults()
{
    VariantList taken;
    std::lock_guard<std::mutex> lock(resultsMutex_);
    taken.swap(results_);
    return taken;
}

void RawDataToCloudConverter::reset()
{
    VariantList dropped;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        dropped.swap(results_);
    }
    dispatcher_.forgetTasks();
}

} // namespace tavrix_pipeline
