#include "StreamFrames.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace stream_test;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;
using tavrix_sim::SceneGenerator;

namespace {

enum class Kind { Plain, Encrypted, Mixed };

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

    std::optional<tavrix_sim::SimToken> key;
    if (kind == Kind::Encrypted) {
        key = testToken();
    }
    FrameSequence sequence;
    sequence.addCloud(generator.cloud(0, 1), key);
    sequence.addCloud(big.cloud(1, 1), key);
    if (kind != Kind::Plain) {
        sequence.addList(generator.trackables(1), key);
    }
    sequence.addCloud(generator.cloud(2, 1), key);
    if (kind != Kind::Plain) {
        sequence.addList(generator.trackables(2), key);
    }
    sequence.addCloud(generator.cloud(0, 2), key);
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
        {Kind::Plain, "plain"}, {Kind::Encrypted, "encrypted"}, {Kind::Mixed, "mixed"}};

    TokenScope token(testToken());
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
    converter.produce(bytes(FrameEncoder::cloudSeparator()));
    converter.produce(
        bytes(sequence.frames[0].substr(16) + sequence.frames[1] + FrameEncoder::cloudSeparator()));
    if (tavrix_pipeline::Dispatcher::maxPendingTasks.load() < 2) {
        GTEST_SKIP() << "a pool with room for one task cuts one frame per block";
    }
    auto both = settle(converter);
    expectFrames(both, sequence, 0, 2);
}

// Encrypted frames wait in the converter until a token is stored, then
// decrypt with the next blocks; waiting bytes stay bounded.
TEST(ConverterCuttingTest, EncryptedFramesWaitForTheToken)
{
    const FrameSequence sequence = makeSequence(Kind::Encrypted);
    {
        RawDataToCloudConverter converter;
        converter.produce(bytes(sequence.joined()));
        for (int i = 0; i < 10; ++i) {
            converter.produce(QByteArray());
        }
        EXPECT_TRUE(settle(converter).empty());

        // Once the token is stored, the next block decrypts every waiting frame
        // but the last, which waits for its closing separator.
        TokenScope token(testToken());
        auto results = drain(converter, sequence.frames.size());
        expectFrames(results, sequence, 0, sequence.frames.size() - 1);
    }
    {
        // Waiting frames are dropped once the bound is passed; after the token
        // arrives, cutting starts again from the next separator.
        RawDataToCloudConverter converter;
        const auto before = RawDataToCloudConverter::slackWarningCount.load();
        const std::string stream = sequence.joined();
        std::size_t fed = 0;
        while (RawDataToCloudConverter::slackWarningCount.load() == before &&
               fed < 2u * RawDataToCloudConverter::MAX_SLACK_BYTES) {
            converter.produce(bytes(stream));
            fed += stream.size();
        }
        EXPECT_EQ(RawDataToCloudConverter::slackWarningCount.load(), before + 1);
        EXPECT_TRUE(settle(converter).empty());

        TokenScope token(testToken());
        converter.produce(bytes(stream));
        for (std::size_t i = 0; i < sequence.frames.size(); ++i) {
            converter.produce(QByteArray());
        }
        auto results = settle(converter);
        // The stream starts at a separator: only its last frame waits.
        expectFrames(results, sequence, 0, sequence.frames.size() - 1);
    }
}
