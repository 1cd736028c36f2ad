#pragma once

#include "stream/AES_256_CTR_Cipher.h"
#include "stream/Dispatcher.h"
#include "stream/StreamCloud.h"
#include "stream/TcpDecryptHelper.h"
#include "stream/Trackables.h"
#include "stream/UuidBytes.h"
#include "stream/Variant.h"

#include <logging_manager/LoggedComponent.h>

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace tavrix_pipeline {

using VariantList = std::list<std::unique_ptr<Variant>>;

// Turns the data stream into decoded results. produce gets every received
// block, cuts frames at the stream's separators, decrypts encrypted frames with
// the security token and hands each frame to a decode task on Qt's global
// pool; the tasks queue point clouds and tracked-object sets for takeResults.
// Bad input is dropped with a throttled warning and cutting goes on; memory
// stays bounded (the uncut bytes, the frame sizes and the result queue all
// have caps).
//
// Threads: produce on one thread at a time (the data thread); decodeFrame,
// pushCloud and pushTrackables on pool threads; takeResults and reset on any
// thread. Destruction waits for every decode task the converter started.
class RawDataToCloudConverter : public LoggedComponent
{
public:
    using DecryptHelper =
        korvanta::crypto::TcpDecryptHelper<korvanta::crypto::AES_256_CTR_Cipher, QByteArray>;

    static constexpr int SEPARATOR_SIZE = 16;
    // Results kept when nobody takes them; one more flushes the queue.
    static constexpr std::size_t MAX_QUEUED_RESULTS = 151;
    // Uncut bytes kept while no separator arrives or an encrypted frame waits
    // for a token; beyond it they are dropped and cutting restarts out of frame.
    static constexpr int MAX_SLACK_BYTES = 64 * 1024 * 1024;
    // Largest inflated message, and the largest inflate ratio zlib can produce.
    static constexpr std::uint32_t MAX_UNCOMPRESSED_BYTES = 64u * 1024 * 1024;
    static constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;
    // Inflate blocks up to this size are kept by each pool thread for the next frame.
    static constexpr std::uint32_t KEEP_INFLATE_BYTES = 16u * 1024 * 1024;
    // A throttled warning is written on the 1st, 301st, 601st ... occurrence.
    static constexpr std::uint64_t WARNING_INTERVAL = 300;

    // Process-wide warning counters shared by every converter and task.
    // decode: inflate, verification and message type; stream: missing
    // plaintext separator and task failures; slack: dropped uncut bytes.
    static std::atomic<std::uint64_t> decodeWarningCount;
    static std::atomic<std::uint64_t> streamWarningCount;
    static std::atomic<std::uint64_t> slackWarningCount;

    // Throws std::invalid_argument when a separator text of the security
    // contract is not a well-formed UUID.
    RawDataToCloudConverter();
    ~RawDataToCloudConverter() override;

    RawDataToCloudConverter(const RawDataToCloudConverter&) = delete;
    RawDataToCloudConverter& operator=(const RawDataToCloudConverter&) = delete;

    // Appends newData and cuts its first complete frame, and further ones
    // while the decoding pool has room for them.
    void produce(const QByteArray& newData);

    // Moves every queued result out; the caller owns them.
    VariantList takeResults();

    // Discards the queued results and forgets the running tasks, which may
    // still queue results afterwards.
    void reset();

    // Inflates one plain payload (4-byte size, zlib stream) and queues its
    // message. False, with a throttled warning, for a payload that does not
    // inflate to a valid message of a known type; throws for a message whose
    // content is inconsistent (the point-cloud exceptions, a missing table).
    bool decodeFrame(const char* data, std::size_t length);

    void pushCloud(StreamCloud&& cloud);
    void pushTrackables(Trackables&& trackables);

    const UuidBytes& cloudSeparator() const { return cloudSeparator_; }
    const UuidBytes& encryptedSeparator() const { return encryptedSeparator_; }

    // True on the 1st, 301st, 601st ... call for one counter.
    static bool throttle(std::atomic<std::uint64_t>& counter);

private:
    // Cuts the first frame of slack_; true when a separator was consumed, so
    // that another frame may follow.
    bool cut();
    void dropSlack();
    // The task decodes length bytes of buffer from offset.
    void scheduleDecode(QByteArray buffer, int offset, int length);
    void decodeTask(const QByteArray& buffer, int offset, int length);
    template <typename Result, typename Payload>
    void push(Payload&& payload);

    QByteArray slack_;
    // Where the next separator search starts: bytes before it hold neither.
    int searchFrom_ = 0;
    bool inFrame_ = false;
    Dispatcher dispatcher_;
    VariantList results_;
    std::mutex resultsMutex_;
    std::shared_ptr<DecryptHelper> decryptHelper_;
    UuidBytes cloudSeparator_;
    UuidBytes encryptedSeparator_;
};

} // namespace tavrix_pipeline
