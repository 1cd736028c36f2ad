#pragma once

#include "stream/AES_256_CTR_Cipher.h"
#include "stream/Dispatcher.h"
#include "stream/ReceivedBlocks.h"
#include "stream/StreamCloud.h"
#include "stream/TcpDecryptHelper.h"
#include "stream/Trackables.h"
#include "stream/UuidBytes.h"
#include "stream/Variant.h"

#include <logging_manager/LoggedComponent.h>

#include <QByteArray>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace tavrix_pipeline {

using VariantList = std::list<std::unique_ptr<Variant>>;

// Why a frame of the data stream was dropped; each is counted on its own.
enum class DropCause : int {
    NoKey,         // waited for a security token while the uncut bytes passed their bound
    BadLength,     // encrypted frame whose length field is 0 or beyond its frame
    Undecryptable, // plaintext without its separator that does not decode either
    Undecodable,   // inflate, verification, message type or content refused
    TooLarge,      // more points or tracked objects than one frame may hold
    TrailingBytes, // bytes after a frame's data: a damaged separator merged two frames
    PoolShed,      // decode task cancelled while decoding fell behind
    QueueFlushed,  // result dropped because nobody took the queue in time
    Count
};

// A failure that leaves the operator's view empty; told at most once until
// good frames came in between or the stream reconnected.
enum class StreamFailure : int {
    NoKey,    // encrypted stream and no security token
    WrongKey, // encrypted frames that the current token does not decrypt
    NoFrames, // bytes without a usable frame (not the data stream's port?)
};

// Dropped frames by cause, and uncut bytes dropped without a frame.
struct DropCounts
{
    std::array<std::uint64_t, static_cast<int>(DropCause::Count)> frames{};
    std::uint64_t uncutBytes = 0;

    std::uint64_t operator[](DropCause cause) const { return frames[static_cast<int>(cause)]; }
};

// A frame whose decoded form would pass the bounds of one frame.
class FrameTooLarge : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns the data stream into decoded results. produce gets every received
// block, cuts frames at the stream's separators, decrypts encrypted frames with
// the security token and hands each frame to a decode task on Qt's global
// pool; the tasks queue point clouds and tracked-object sets for takeResults.
// Bad input is dropped, counted by cause and reported with a throttled
// warning, and cutting goes on; memory stays bounded (the uncut bytes, the
// frame sizes, what one frame decodes to and the result queue all have caps).
//
// Threads: produce on one thread at a time (the data thread); decodeFrame,
// pushCloud and pushTrackables on pool threads; takeResults and reset on any
// thread. Destruction waits for every decode task the converter started.
class RawDataToCloudConverter : public LoggedComponent
{
public:
    using DecryptHelper =
        korvanta::crypto::TcpDecryptHelper<korvanta::crypto::AES_256_CTR_Cipher, QByteArray>;
    using FailureListener = std::function<void(StreamFailure)>;
    using ResultListener = std::function<void()>;

    static constexpr int SEPARATOR_SIZE = 16;
    // Results kept when nobody takes them; one more flushes the queue.
    static constexpr std::size_t MAX_QUEUED_RESULTS = 151;
    // The same by size: 151 of the largest clouds would be gigabytes. The
    // render thread takes the queue every frame, so it holds a few results;
    // 256 MiB keeps over a hundred clouds of a 128-beam lidar.
    static constexpr std::size_t MAX_QUEUED_BYTES = 256u * 1024 * 1024;
    // What one frame may decode to. A 128-beam lidar sends 262,144 points a
    // turn and a busy site tracks a few hundred objects; a tracked object
    // costs about 450 bytes decoded, so the bounds keep one frame's result
    // near 64 MiB (points) and 23 MiB (objects).
    static constexpr std::size_t MAX_FRAME_POINTS = 4'000'000;
    static constexpr std::size_t MAX_FRAME_TRACKABLES = 50'000;
    // How long produce waits for the decoding pool to end a task before it
    // counts the pool as stalled. A frame decodes in milliseconds.
    static constexpr std::chrono::milliseconds POOL_STALL_WAIT{100};
    // The wait in force, shared by every converter and read at each frame:
    // POOL_STALL_WAIT unless a caller that must not lose a frame to a slow
    // machine (a sanitizer build beside other work decodes a frame in more)
    // sets a longer one.
    static std::atomic<std::chrono::milliseconds> poolStallWait;
    // Uncut bytes kept while no separator arrives or frames wait for a
    // security token; beyond it they are dropped and cutting restarts out of
    // frame.
    static constexpr int MAX_SLACK_BYTES = 64 * 1024 * 1024;
    // Largest inflated message, and the largest inflate ratio zlib can produce.
    static constexpr std::uint32_t MAX_UNCOMPRESSED_BYTES = 64u * 1024 * 1024;
    static constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;
    // Inflate blocks up to this size are kept by each pool thread for the next frame.
    static constexpr std::uint32_t KEEP_INFLATE_BYTES = 16u * 1024 * 1024;
    // A throttled warning is written on the 1st, 301st, 601st ... occurrence.
    static constexpr std::uint64_t WARNING_INTERVAL = 300;
    // Dropped frames are reported at most this often, with their counts.
    static constexpr std::chrono::seconds DROP_REPORT_INTERVAL{5};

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

    // Appends newData and cuts every complete frame. While the decoding pool
    // holds its cap of unfinished tasks it waits for one to end, at most
    // poolStallWait a frame (a stalled pool then sheds its backlog, see
    // Dispatcher). An encrypted frame that
    // finds no security token in the contract waits, with the bytes after
    // it, until a call finds one; up to MAX_SLACK_BYTES wait, beyond which
    // the oldest frames are dropped (DropCause::NoKey).
    void produce(const QByteArray& newData);
    // Cuts the frames waiting for a security token, now that one is stored
    // (the next block does the same). On the thread of produce.
    void cutFramesAwaitingToken();
    // Bytes waiting for a security token after the last produce; any thread.
    std::size_t bytesAwaitingToken() const { return bytesAwaitingToken_.load(); }

    // Moves every queued result out; the caller owns them.
    VariantList takeResults();

    // Waits until every decode task the converter started has ended, its
    // result queued or its frame dropped. Any thread but a pool thread.
    void waitForDecoding();

    // Discards the queued results and forgets the running tasks, which may
    // still queue results afterwards.
    void reset();

    // Inflates one plain payload (4-byte size, zlib stream) and queues its
    // message. False, with a throttled warning, for a payload that does not
    // inflate to a valid message of a known type; throws FrameTooLarge for a
    // message beyond the bounds of one frame and other exceptions for one
    // whose content is inconsistent (the point-cloud exceptions, a missing table).
    bool decodeFrame(const char* data, std::size_t length);

    void pushCloud(StreamCloud&& cloud);
    void pushTrackables(Trackables&& trackables);

    const UuidBytes& cloudSeparator() const { return cloudSeparator_; }
    const UuidBytes& encryptedSeparator() const { return encryptedSeparator_; }

    // Frames dropped since construction, by cause.
    DropCounts dropCounts() const;
    // Frames cut since construction (each is decoded or dropped).
    std::uint64_t framesCut() const { return framesCut_.load(); }

    // Called on the thread of produce, within a produce call, with the first
    // failure of an episode. Set before the first produce.
    void setFailureListener(FailureListener listener);
    // A new episode starts (the stream reconnected): the next failure is told.
    void rearmFailureNotice();

    // Called on a pool thread each time a result was queued, so that its
    // taker comes for it. Set before the first produce.
    void setResultListener(ResultListener listener);

    // True on the 1st, 301st, 601st ... call for one counter.
    static bool throttle(std::atomic<std::uint64_t>& counter);

private:
    // Where the search for the separators stands: the next one of either
    // kind at or after head_ (hit, and its kind), or, with none found yet,
    // where the search resumes.
    struct Scan
    {
        int from = 0;
        int hit = -1;
        bool encrypted = false;
    };

    // Cuts the first frame of slack_ from head_; true when a separator was
    // consumed, so that another frame may follow.
    bool cut();
    // Where the current frame ends (the next separator of either kind), or -1.
    int frameEnd(bool& atEncrypted);
    // Passes the frame ending at end and the separator after it.
    void consume(int end, bool atEncrypted);
    // The next separator of either kind at or after head_, or -1.
    int nextSeparator(bool& atEncrypted);
    // False when the frame must wait for a security token.
    bool cutEncrypted(const char* frame, int length);
    void shedFramesAwaitingToken();
    // Lets go of the blocks before head_.
    void compact();
    void dropSlack();
    // The task decodes the frame; one that does not decode is counted under
    // failCause.
    void scheduleDecode(ReceivedBlocks::Slices frame, DropCause failCause);
    void decodeTask(const ReceivedBlocks::Slices& frame, DropCause failCause);
    struct Bytes
    {
        const char* data;
        std::size_t size;
    };
    // decodeFrame for a payload in parts, inflated from them in turn.
    bool decodeParts(const Bytes* parts, std::size_t count);
    template <typename Result, typename Payload>
    void push(Payload&& payload, std::size_t bytes);
    void drop(DropCause cause, std::uint64_t frames = 1);
    void fail(StreamFailure failure);
    void tellFailure();
    void reportDrops();

    ReceivedBlocks slack_;
    // Start of the uncut bytes in slack_.
    int head_ = 0;
    Scan scan_;
    bool inFrame_ = false;
    // The kind of the separator that opened the current frame.
    bool frameEncrypted_ = false;
    // The current frame is encrypted and waits for a security token.
    bool awaitingToken_ = false;
    std::atomic<std::size_t> bytesAwaitingToken_{0};
    Dispatcher dispatcher_;
    VariantList results_;
    std::size_t queuedBytes_ = 0;
    std::mutex resultsMutex_;
    std::shared_ptr<DecryptHelper> decryptHelper_;
    UuidBytes cloudSeparator_;
    UuidBytes encryptedSeparator_;

    std::array<std::atomic<std::uint64_t>, static_cast<int>(DropCause::Count)> dropped_{};
    std::atomic<std::uint64_t> uncutBytesDropped_{0};
    std::atomic<std::uint64_t> framesCut_{0};
    std::mutex reportMutex_;
    DropCounts reported_;
    std::chrono::steady_clock::time_point lastReport_{};
    bool reportedOnce_ = false;

    FailureListener failureListener_;
    ResultListener resultListener_;
    std::atomic<bool> failureTold_{false};
    // The failure not yet told, plus 1; 0 for none.
    std::atomic<int> pendingFailure_{0};
};

} // namespace tavrix_pipeline
