#include "StreamFrames.h"

#include <QThread>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

using namespace stream_test;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;
using tavrix_sim::SceneGenerator;

namespace {

// Mixed: clouds and lists; Interleaved: plain and encrypted frames in turn.
enum class Kind { Plain, Encrypted, Mixed, Interleaved };

FrameSequence makeSequence(Kind kind)
{
    SceneGenerator::Options options;
    options.seed = 11;
    options.rows = 8;
    options.columns = 200;
    options.objects = 4;
    SceneGenerator generator(options);
    SceneGenerator::Options bigOptions = options;
    bigOptions.rows = 16;
    bigOptions.columns = 1200; // a frame larger than 64 KiB
    SceneGenerator big(bigOptions);

    int frame = 0;
    const auto key = [kind, &frame]() -> std::optional<tavrix_sim::SimToken> {
        const bool encrypted =
            kind == Kind::Encrypted || (kind == Kind::Interleaved && frame % 2 == 1);
        ++frame;
        return encrypted ? std::optional<tavrix_sim::SimToken>(testToken()) : std::nullopt;
    };
    FrameSequence sequence;
    sequence.addCloud(generator.cloud(0, 1), key());
    sequence.addCloud(big.cloud(1, 1), key());
    if (kind != Kind::Plain) {
        sequence.addList(generator.trackables(1), key());
    }
    sequence.addCloud(generator.cloud(2, 1), key());
    if (kind != Kind::Plain) {
        sequence.addList(generator.trackables(2), key());
    }
    sequence.addCloud(generator.cloud(0, 2), key());
    return sequence;
}

// Offsets at which a stream of garbage + frames is split into blocks.
using Chunking = std::function<std::set<std::size_t>(const std::vector<std::size_t>& frameStarts,
                                                     std::size_t total)>;

std::vector<QByteArray> split(const std::string& stream, const std::set<std::size_t>& cuts)
{
    std::vector<QByteArray> blocks;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut > from && cut < stream.size()) {
            blocks.push_back(bytes(stream.substr(from, cut - from)));
            from = cut;
        }
    }
    blocks.push_back(bytes(stream.substr(from)));
    return blocks;
}

std::set<std::size_t> everyN(std::size_t n, std::size_t total)
{
    std::set<std::size_t> cuts;
    for (std::size_t at = n; at < total; at += n) {
        cuts.insert(at);
    }
    return cuts;
}

// Results of up to `blocks` empty blocks, each decoded before the next, so a
// small pool never has more tasks than it has room for.
tavrix_pipeline::VariantList drain(RawDataToCloudConverter& converter, std::size_t blocks)
{
    tavrix_pipeline::VariantList all = settle(converter);
    for (std::size_t i = 0; i < blocks; ++i) {
        converter.produce(QByteArray());
        all.splice(all.end(), settle(converter));
    }
    return all;
}

} // namespace

// Every chunking of every stream kind decodes every frame after the first
// separator exactly once; the last frame waits for the next separator.
TEST(ConverterCuttingTest, ChunkingsByFrameKinds)
{
    const struct
    {
        const char* name;
        Chunking cuts;
    } chunkings[] = {
        {"whole stream in one block",
         [](const auto&, std::size_t) { return std::set<std::size_t>{}; }},
        {"1-byte blocks", [](const auto&, std::size_t total) { return everyN(1, total); }},
        {"64 KiB blocks", [](const auto&, std::size_t total) { return everyN(65536, total); }},
        {"split right after each separator",
         [](const auto& starts, std::size_t) {
             std::set<std::size_t> cuts;
             for (std::size_t s : starts) {
                 cuts.insert(s + 16);
             }
             return cuts;
         }},
        {"split inside each separator",
         [](const auto& starts, std::size_t) {
             std::set<std::size_t> cuts;
             for (std::size_t s : starts) {
                 cuts.insert(s + 7);
             }
             return cuts;
         }},
        {"reads of mixed sizes: frames, size fields and separators across blocks",
         [](const auto&, std::size_t total) {
             // Blocks the converter keeps as they are, and small ones it copies
             // between them.
             const std::size_t sizes[] = {4096, 1, 4097, 3, 5000, 15, 17, 6000, 2, 9000};
             std::set<std::size_t> cuts;
             std::size_t at = 0;
             for (std::size_t i = 0; at < total; ++i) {
                 at += sizes[i % (sizeof(sizes) / sizeof(sizes[0]))];
                 cuts.insert(at);
             }
             return cuts;
         }},
        {"two frames in one block",
         [](const auto& starts, std::size_t) {
             std::set<std::size_t> cuts{starts[0] + 16};
             for (std::size_t i = 2; i < starts.size(); i += 2) {
                 cuts.insert(starts[i] + 16);
             }
             return cuts;
         }},
    };
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::Plain, "plain"},
        {Kind::Encrypted, "encrypted"},
        {Kind::Mixed, "mixed"},
        {Kind::Interleaved, "plain and encrypted in turn"}};

    TokenScope token(testToken());
    const PatientPoolScope patient;
    for (const auto& kind : kinds) {
        const FrameSequence sequence = makeSequence(kind.first);
        // The tail of a frame whose start was missed comes first.
        const std::string garbage(300, '\x5a');
        const std::string stream = garbage + sequence.joined();
        std::vector<std::size_t> starts;
        std::size_t at = garbage.size();
        for (const auto& frame : sequence.frames) {
            starts.push_back(at);
            at += frame.size();
        }
        const std::string& nextSeparator = kind.first == Kind::Encrypted
                                               ? FrameEncoder::encryptedSeparator()
                                               : FrameEncoder::cloudSeparator();
        for (const auto& chunking : chunkings) {
            SCOPED_TRACE(std::string(kind.second) + ", " + chunking.name);
            RawDataToCloudConverter converter;
            for (const QByteArray& block : split(stream, chunking.cuts(starts, stream.size()))) {
                converter.produce(block);
            }
            // Frames beyond the pool's room wait for later blocks.
            const std::size_t count = sequence.frames.size();
            auto results = drain(converter, count);
            expectFrames(results, sequence, 0, count - 1);

            converter.produce(bytes(nextSeparator));
            auto last = settle(converter);
            expectFrames(last, sequence, count - 1, count);
        }
    }
}

// A block that completes several frames has them cut at once while the pool
// has room: left in the converter, they would pile up whenever reads carry
// several frames.
TEST(ConverterCuttingTest, ABlockWithTwoFramesCutsBoth)
{
    FrameSequence sequence = makeSequence(Kind::Plain);
    RawDataToCloudConverter converter;
    // Room for both, whatever the machine's cores gave (the constructor set
    // the cap: one task on 1 or 3 cores).
    const int cap = tavrix_pipeline::Dispatcher::maxPendingTasks.exchange(2);
    converter.produce(bytes(FrameEncoder::cloudSeparator()));
    converter.produce(
        bytes(sequence.frames[0].substr(16) + sequence.frames[1] + FrameEncoder::cloudSeparator()));
    auto both = settle(converter);
    tavrix_pipeline::Dispatcher::maxPendingTasks = cap;
    expectFrames(both, sequence, 0, 2);
}

// A reader that fell behind hands over a burst of frames in one block (up to
// its 20 MiB buffer). Every whole frame of it is cut and decoded without a
// further block, however few tasks the pool takes at a time: frames left
// behind waited for data that a pause in the stream can hold back for long.
TEST(ConverterCuttingTest, ABurstInOneBlockIsDecodedWithoutFurtherBlocks)
{
    const int ideal = QThread::idealThreadCount();
    const int defaultCap = ideal > 2 ? ideal - 2 : ideal;
    SceneGenerator::Options options;
    options.sensors = 4;
    options.rows = 8;
    options.columns = 200;
    const SceneGenerator generator(options);
    constexpr int FRAMES = 40;
    const PatientPoolScope patient;
    for (const bool encrypted : {false, true}) {
        for (const int cap : {1, defaultCap}) {
            SCOPED_TRACE(std::string(encrypted ? "encrypted" : "plain") + ", cap " +
                         std::to_string(cap));
            std::optional<TokenScope> token;
            std::optional<tavrix_sim::SimToken> key;
            if (encrypted) {
                token.emplace(testToken());
                key = testToken();
            }
            FrameSequence sequence;
            for (int i = 0; i < FRAMES; ++i) {
                sequence.addCloud(generator.cloud(i % 4, i / 4 + 1), key);
            }
            const std::string& closing =
                encrypted ? FrameEncoder::encryptedSeparator() : FrameEncoder::cloudSeparator();
            RawDataToCloudConverter converter;
            tavrix_pipeline::Dispatcher::maxPendingTasks = cap; // the constructor set it
            converter.produce(bytes(sequence.joined() + closing));
            converter.waitForDecoding();
            auto results = converter.takeResults();
            expectFrames(results, sequence, 0, FRAMES);
            EXPECT_EQ(converter.framesCut(), static_cast<std::uint64_t>(FRAMES));
        }
    }
    tavrix_pipeline::Dispatcher::maxPendingTasks = defaultCap;
}

// Feeds stream in blocks of blockSize and takes what it decodes; the last
// frame waits for a separator after it.
tavrix_pipeline::VariantList feed(RawDataToCloudConverter& converter, const std::string& stream,
                                  std::size_t blockSize, std::size_t frames)
{
    for (const QByteArray& block : split(stream, everyN(blockSize, stream.size()))) {
        converter.produce(block);
    }
    return drain(converter, frames);
}

// Without a token, 16 bytes equal to the encrypted separator between two
// plain frames open an empty frame that is dropped and counted: every plain
// frame still decodes. The same holds the other way round in an encrypted stream.
TEST(ConverterCuttingTest, AStraySeparatorCostsOnlyTheFrameItOpens)
{
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "stray cloud separator, encrypted stream"
                               : "stray encrypted separator, plain stream");
        std::optional<TokenScope> token;
        if (encrypted) {
            token.emplace(testToken());
        }
        const FrameSequence sequence = makeSequence(encrypted ? Kind::Encrypted : Kind::Mixed);
        const std::string& stray =
            encrypted ? FrameEncoder::cloudSeparator() : FrameEncoder::encryptedSeparator();
        std::string stream;
        for (std::size_t i = 0; i < sequence.frames.size(); ++i) {
            stream += sequence.frames[i] + (i == 1 ? stray : "");
        }
        const std::string& closing =
            encrypted ? FrameEncoder::encryptedSeparator() : FrameEncoder::cloudSeparator();
        for (const std::size_t blockSize : {std::size_t{1000}, std::size_t{65536}, stream.size()}) {
            SCOPED_TRACE(blockSize);
            RawDataToCloudConverter converter;
            auto results = feed(converter, stream + closing, blockSize, sequence.frames.size());
            expectFrames(results, sequence, 0, sequence.frames.size());
            const auto counts = converter.dropCounts();
            EXPECT_EQ(counts[tavrix_pipeline::DropCause::BadLength] +
                          counts[tavrix_pipeline::DropCause::Undecodable],
                      1u);
        }
    }
}

// Encrypted frames that arrive before a login wait for the token and are
// decrypted with the token stored by then, a wrong one included; later
// frames follow the contract's token as it changes. The operator is told of
// a missing or wrong token once per episode: again after good frames or a
// reconnect.
TEST(ConverterCuttingTest, EncryptedFramesFollowTheCurrentToken)
{
    using tavrix_pipeline::DropCause;
    using tavrix_pipeline::StreamFailure;
    const FrameSequence sequence = makeSequence(Kind::Encrypted);
    const std::string stream = sequence.joined() + FrameEncoder::encryptedSeparator();
    const std::size_t frames = sequence.frames.size();
    std::vector<StreamFailure> told;
    std::mutex toldMutex;
    const auto toldSoFar = [&] {
        std::lock_guard<std::mutex> lock(toldMutex);
        return told;
    };

    RawDataToCloudConverter converter;
    converter.setFailureListener([&](StreamFailure failure) {
        std::lock_guard<std::mutex> lock(toldMutex);
        told.push_back(failure);
    });
    // Every byte after the first separator waits; nothing is dropped.
    EXPECT_TRUE(feed(converter, stream, 65536, frames).empty());
    EXPECT_EQ(converter.bytesAwaitingToken(),
              stream.size() - RawDataToCloudConverter::SEPARATOR_SIZE);
    EXPECT_EQ(converter.dropCounts()[DropCause::NoKey], 0u);
    EXPECT_EQ(toldSoFar(), std::vector<StreamFailure>{StreamFailure::NoKey});

    {
        tavrix_sim::SimToken wrong = testToken();
        wrong[0] ^= 1;
        TokenScope token(wrong);
        converter.cutFramesAwaitingToken();
        EXPECT_TRUE(drain(converter, frames).empty());
        EXPECT_EQ(converter.bytesAwaitingToken(), 0u);
        EXPECT_EQ(converter.dropCounts()[DropCause::Undecryptable], frames);
        // Still the same episode: nothing good came in between.
        EXPECT_EQ(toldSoFar().size(), 1u);
    }
    {
        TokenScope token(testToken());
        auto results = feed(converter, stream, 65536, frames);
        expectFrames(results, sequence, 0, frames);
    }
    // Good frames ended the episode: the token's loss is told again, once.
    EXPECT_TRUE(feed(converter, stream, 65536, frames).empty());
    EXPECT_TRUE(feed(converter, stream, 65536, frames).empty());
    EXPECT_EQ(toldSoFar(),
              (std::vector<StreamFailure>{StreamFailure::NoKey, StreamFailure::NoKey}));
    converter.rearmFailureNotice();
    EXPECT_TRUE(feed(converter, stream, 65536, frames).empty());
    EXPECT_EQ(toldSoFar().size(), 3u);
    EXPECT_EQ(converter.dropCounts()[DropCause::NoKey], 0u);
}

// The token stored after the frames arrived: they decode without another
// block, and a stream that goes on after them is cut as before.
TEST(ConverterCuttingTest, FramesWaitingForTheTokenDecodeOnceItIsStored)
{
    const FrameSequence sequence = makeSequence(Kind::Interleaved);
    const std::size_t frames = sequence.frames.size();
    RawDataToCloudConverter converter;
    // The first frame is plain and decodes; the second, encrypted, stops
    // the cutting there, plain frames behind it included.
    converter.produce(bytes(sequence.joined() + FrameEncoder::cloudSeparator()));
    auto first = drain(converter, frames);
    expectFrames(first, sequence, 0, 1);
    EXPECT_GT(converter.bytesAwaitingToken(), 0u);

    TokenScope token(testToken());
    converter.cutFramesAwaitingToken();
    auto rest = drain(converter, frames);
    expectFrames(rest, sequence, 1, frames);
    EXPECT_EQ(converter.bytesAwaitingToken(), 0u);
    EXPECT_EQ(converter.framesCut(), frames);
}

// Frames waiting for a token are kept up to the converter's bound on uncut
// bytes: the oldest beyond it are dropped, counted and told once, and the
// newest decode once the token is stored.
TEST(ConverterCuttingTest, FramesWaitingForTheTokenAreBoundedOldestFirst)
{
    using tavrix_pipeline::DropCause;
    using tavrix_pipeline::StreamFailure;
    const FrameSequence sequence = makeSequence(Kind::Encrypted);
    const std::size_t frames = sequence.frames.size();
    // Encrypted frames of 4 MiB that decrypt to no message.
    const std::string E = FrameEncoder::encryptedSeparator();
    const std::uint64_t cipherBytes = 4 * 1024 * 1024 - 8;
    std::string lengthField(8, '\0');
    for (int i = 0; i < 8; ++i) {
        lengthField[std::size_t(i)] = char((cipherBytes >> (8 * i)) & 0xff);
    }
    const QByteArray filler = bytes(E + lengthField + std::string(cipherBytes, '\0'));
    const std::size_t fillers = RawDataToCloudConverter::MAX_SLACK_BYTES / filler.size() + 2;
    std::vector<StreamFailure> told;
    std::mutex toldMutex;
    LogCapture::instance().clear();
    RawDataToCloudConverter converter;
    converter.setFailureListener([&](StreamFailure failure) {
        std::lock_guard<std::mutex> lock(toldMutex);
        told.push_back(failure);
    });
    for (std::size_t i = 0; i < fillers; ++i) {
        converter.produce(filler);
        EXPECT_LE(converter.bytesAwaitingToken(),
                  std::size_t(RawDataToCloudConverter::MAX_SLACK_BYTES));
    }
    converter.produce(bytes(sequence.joined() + E));
    const std::uint64_t shed = converter.dropCounts()[DropCause::NoKey];
    EXPECT_GE(shed, 1u);
    EXPECT_EQ(converter.dropCounts().uncutBytes, 0u);
    // Told at once; further drops within the report interval wait for it.
    EXPECT_EQ(LogCapture::instance().count("dropped while waiting for a security token"), 1);
    EXPECT_EQ(LogCapture::instance().count("Data stream frames dropped: "), 1);
    {
        std::lock_guard<std::mutex> lock(toldMutex);
        EXPECT_EQ(told, std::vector<StreamFailure>{StreamFailure::NoKey});
    }

    TokenScope token(testToken());
    converter.cutFramesAwaitingToken();
    auto results = drain(converter, fillers + frames);
    expectFrames(results, sequence, 0, frames);
    EXPECT_EQ(converter.dropCounts()[DropCause::Undecryptable] + shed, fillers);
}

// Bytes that hold no separator at all are dropped at the bound and told once.
TEST(ConverterCuttingTest, BytesWithoutFramesAreToldOnce)
{
    using tavrix_pipeline::StreamFailure;
    std::vector<StreamFailure> told;
    std::mutex toldMutex;
    RawDataToCloudConverter converter;
    converter.setFailureListener([&](StreamFailure failure) {
        std::lock_guard<std::mutex> lock(toldMutex);
        told.push_back(failure);
    });
    const QByteArray garbage(4 * 1024 * 1024, '\x5a');
    // Two drops: the bound is passed by the 17th block.
    const int blocks = 2 * (RawDataToCloudConverter::MAX_SLACK_BYTES / garbage.size() + 1);
    for (int i = 0; i < blocks; ++i) {
        converter.produce(garbage);
    }
    EXPECT_GE(converter.dropCounts().uncutBytes,
              2u * static_cast<std::uint64_t>(RawDataToCloudConverter::MAX_SLACK_BYTES));
    std::lock_guard<std::mutex> lock(toldMutex);
    EXPECT_EQ(told, std::vector<StreamFailure>{StreamFailure::NoFrames});
}
