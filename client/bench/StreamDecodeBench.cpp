// Decoding road of the data stream next to its floor, raw zlib inflate:
//   (a) uncompress of each recorded payload into a ready buffer; for the
//       encrypted frames also (a') their AES-256-CTR decryption into a ready
//       buffer before it, the floor of the encrypted road;
//   (b) the converter per frame: produce in 64 KiB blocks, decryption, the
//       decode task on the pool, takeResults; one frame at a time, the
//       benchmark thread and the pool's threads kept on one core, the
//       benchmark thread blocked (not polling) while the task decodes.
// Both run pinned alike, to the one core the benchmark thread is on, in
// short repetitions interleaved at random.
// Frames: 8 sensors × 32 × 1800 points and a tracked-object list, plain and
// encrypted. Prints frames per second of both and the ratio (b)/(a), then the
// latency from produce to takeResults at 8 sensors × 10 Hz.
// (c) cutting alone: the same 48 MiB of frames handed to produce in 64 KiB
// blocks and in 20 MiB blocks (what the reader hands over when it falls
// behind); prints MB/s of both and their ratio, which stays near 1 when the
// cost of a cut does not grow with the block.
#include "stream/CloudVariant.h"
#include "stream/RawDataToCloudConverter.h"
#include "stream/TrackableVariant.h"

#include <message_board/CyberSecurityContract.h>
#include <sim_stream/FrameEncoder.h>
#include <sim_stream/SceneGenerator.h>

#include <QThreadPool>

#include <sched.h>
#include <time.h>

#include <bench_support/Repetitions.h>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_sim::FrameEncoder;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SENSORS = 8;
constexpr int BLOCK = 64 * 1024;

struct Recorded
{
    std::vector<std::string> plainFrames;
    std::vector<std::string> encryptedFrames;
    std::vector<std::string> payloads; // plain payloads: size + zlib stream
    std::vector<std::string> ivs;      // of each encrypted frame
    tavrix_sim::SimToken key;
};

const Recorded& recorded()
{
    static const Recorded frames = [] {
        Recorded r;
        r.key = tavrix_sim::tokenFromHex(
            "4a1f0c9e7b2d58e3a6c1f04b9d2e7a5c3b8f6e1d0a9c4b7e2f5d8a3c6b1e9f04");
        tavrix_sim::SceneGenerator::Options options;
        options.sensors = SENSORS;
        options.rows = 32;
        options.columns = 1800;
        options.objects = 40;
        const tavrix_sim::SceneGenerator generator(options);
        const FrameEncoder encoder(6);
        std::vector<std::string> messages;
        for (int sensor = 0; sensor < SENSORS; ++sensor) {
            messages.push_back(FrameEncoder::cloudMessage(generator.cloud(sensor, 1)));
        }
        messages.push_back(FrameEncoder::trackableMessage(generator.trackables(1)));
        for (const auto& message : messages) {
            r.payloads.push_back(encoder.plainPayload(message));
            r.plainFrames.push_back(FrameEncoder::cloudSeparator() + r.payloads.back());
            const std::string plaintext = FrameEncoder::cloudSeparator() + r.payloads.back();
            r.encryptedFrames.push_back(FrameEncoder::encryptedSeparator() +
                                        FrameEncoder::encryptedPayload(plaintext, r.key));
            r.ivs.push_back(FrameEncoder::ivForLength(plaintext.size()));
        }
        korvanta::messaging::CyberSecurityContract::SecurityToken token;
        std::copy(r.key.begin(), r.key.end(), token.begin());
        korvanta::messaging::CyberSecurityContract::instance().updateSecurityToken(token);
        return r;
    }();
    return frames;
}

// Keeps this thread, and the pool threads it starts, on the core it runs on,
// for as long as it lives. waitForDone ends the pool's threads, so that new
// ones are started under the current affinity. Both sides of the comparison
// run under it: raw inflate on the one core, the converter with its pool on
// the same one core.
class OneCore
{
public:
    OneCore()
    {
        sched_getaffinity(0, sizeof(all_), &all_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        QThreadPool::globalInstance()->waitForDone();
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCore()
    {
        QThreadPool::globalInstance()->waitForDone();
        sched_setaffinity(0, sizeof(all_), &all_);
    }

private:
    cpu_set_t all_;
};

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU time of every thread of the process: on a core shared with other
// programs wall time also counts their turns, which a road of two threads
// that wake each other waits for more often than one thread does.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Frames per second of process CPU time, beside the wall-time rate.
void countCpu(benchmark::State& state, double cpuSeconds)
{
    state.counters["cpu_frames_per_s"] =
        cpuSeconds > 0 ? static_cast<double>(state.iterations()) / cpuSeconds : 0.0;
}

void BM_RawInflate(benchmark::State& state)
{
    const OneCore core;
    const auto& payloads = recorded().payloads;
    std::vector<unsigned char> out(64 * 1024 * 1024);
    std::size_t i = 0;
    const double cpuStart = processSeconds();
    for (auto _ : state) {
        const std::string& payload = payloads[i++ % payloads.size()];
        std::uint32_t size = 0;
        std::memcpy(&size, payload.data(), 4);
        uLongf length = size;
        if (uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(payload.data() + 4),
                       payload.size() - 4) != Z_OK) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    countCpu(state, processSeconds() - cpuStart);
    state.SetItemsProcessed(state.iterations());
}

// (a'): what any reader of an encrypted frame does at the least, with the
// bare libraries: decrypt it into a ready buffer, then inflate. The IVs are
// derived beforehand.
void BM_RawDecryptInflate(benchmark::State& state)
{
    const OneCore core;
    const auto& r = recorded();
    std::vector<unsigned char> plain(64 * 1024 * 1024);
    std::vector<unsigned char> out(64 * 1024 * 1024);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    const std::size_t encryptedSeparator = FrameEncoder::encryptedSeparator().size();
    const std::size_t cloudSeparator = FrameEncoder::cloudSeparator().size();
    std::size_t i = 0;
    const double cpuStart = processSeconds();
    for (auto _ : state) {
        const std::size_t k = i++ % r.encryptedFrames.size();
        const char* payload = r.encryptedFrames[k].data() + encryptedSeparator;
        std::uint64_t n = 0;
        std::memcpy(&n, payload, 8);
        int produced = 0;
        int finalBytes = 0;
        if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, r.key.data(),
                               reinterpret_cast<const unsigned char*>(r.ivs[k].data())) != 1 ||
            EVP_DecryptUpdate(context.get(), plain.data(), &produced,
                              reinterpret_cast<const unsigned char*>(payload + 8),
                              static_cast<int>(n)) != 1 ||
            EVP_DecryptFinal_ex(context.get(), plain.data() + produced, &finalBytes) != 1) {
            state.SkipWithError("decryption failed");
            break;
        }
        // The plaintext: separator, 4-byte size, zlib stream.
        std::uint32_t size = 0;
        std::memcpy(&size, plain.data() + cloudSeparator, 4);
        uLongf length = size;
        if (uncompress(out.data(), &length, plain.data() + cloudSeparator + 4,
                       static_cast<uLong>(produced + finalBytes - cloudSeparator - 4)) != Z_OK) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    countCpu(state, processSeconds() - cpuStart);
    state.SetItemsProcessed(state.iterations());
}

void BM_ConverterRoad(benchmark::State& state)
{
    const OneCore core;
    const auto& frames = state.range(0) ? recorded().encryptedFrames : recorded().plainFrames;
    // QByteArray blocks prepared once: the reader hands such arrays over.
    std::vector<std::vector<QByteArray>> blocks;
    for (const auto& frame : frames) {
        blocks.emplace_back();
        for (std::size_t at = 0; at < frame.size(); at += BLOCK) {
            const auto n = std::min<std::size_t>(BLOCK, frame.size() - at);
            blocks.back().push_back(QByteArray(frame.data() + at, static_cast<int>(n)));
        }
    }
    RawDataToCloudConverter converter;
    Clock::duration producing{};
    // The first frame only opens the stream: its own cut comes with the next one.
    for (const QByteArray& block : blocks[0]) {
        converter.produce(block);
    }
    std::size_t next = 1;
    std::size_t decoded = 0;
    const double cpuStart = processSeconds();
    for (auto _ : state) {
        // The blocks of the next frame cut the previous one.
        const auto produceStart = Clock::now();
        for (const QByteArray& block : blocks[next++ % blocks.size()]) {
            converter.produce(block);
        }
        producing += Clock::now() - produceStart;
        // Blocks until the task has queued its result: no polling on the
        // core that decodes.
        converter.waitForDecoding();
        decoded += converter.takeResults().size();
    }
    countCpu(state, processSeconds() - cpuStart);
    // The data thread's share: cutting, copying and decrypting.
    state.counters["produce_ms"] =
        std::chrono::duration<double, std::milli>(producing).count() / state.iterations();
    if (decoded != static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("a frame was not decoded");
    }
    state.SetItemsProcessed(state.iterations());
}

// The decode task's own work on this thread (inflate, verify, fill the
// columns, queue and take the result): where the road's time goes.
void BM_DecodeFrameOnly(benchmark::State& state)
{
    const OneCore core;
    const auto& payloads = recorded().payloads;
    RawDataToCloudConverter converter;
    std::size_t i = 0;
    const double cpuStart = processSeconds();
    for (auto _ : state) {
        const std::string& payload = payloads[i++ % payloads.size()];
        if (!converter.decodeFrame(payload.data(), payload.size())) {
            state.SkipWithError("decode failed");
            break;
        }
        converter.takeResults();
    }
    countCpu(state, processSeconds() - cpuStart);
    state.SetItemsProcessed(state.iterations());
}

// Small frames, so that a 20 MiB block holds thousands of them.
const std::string& cuttingStream()
{
    static const std::string stream = [] {
        tavrix_sim::SceneGenerator::Options options;
        options.sensors = SENSORS;
        options.rows = 8;
        options.columns = 100;
        options.objects = 10;
        const tavrix_sim::SceneGenerator generator(options);
        const FrameEncoder encoder(1);
        std::vector<std::string> frames;
        for (int sensor = 0; sensor < SENSORS; ++sensor) {
            frames.push_back(
                encoder.plainFrame(FrameEncoder::cloudMessage(generator.cloud(sensor, 1))));
        }
        frames.push_back(
            encoder.plainFrame(FrameEncoder::trackableMessage(generator.trackables(1))));
        std::string all;
        for (std::size_t i = 0; all.size() < 48u * 1024 * 1024; ++i) {
            all += frames[i % frames.size()];
        }
        return all + FrameEncoder::cloudSeparator();
    }();
    return stream;
}

// Only the produce calls are timed; between them the decode tasks are waited
// for. Each call cuts every whole frame of its block.
void BM_CutBlocks(benchmark::State& state)
{
    const std::string& stream = cuttingStream();
    const auto blockSize = static_cast<std::size_t>(state.range(0));
    std::vector<QByteArray> blocks;
    for (std::size_t at = 0; at < stream.size(); at += blockSize) {
        const auto n = std::min(blockSize, stream.size() - at);
        blocks.push_back(QByteArray(stream.data() + at, static_cast<int>(n)));
    }
    std::uint64_t frames = 0;
    std::uint64_t lost = 0;
    for (auto _ : state) {
        RawDataToCloudConverter converter;
        // Taken as they come, as the render thread does: a queue left alone
        // would flush once it holds 151 results.
        std::atomic<std::uint64_t> settled{0};
        std::atomic<bool> stop{false};
        std::thread taker([&] {
            while (!stop.load()) {
                settled += converter.takeResults().size();
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        const auto dropped = [&converter] {
            const auto counts = converter.dropCounts();
            std::uint64_t n = counts.uncutBytes;
            for (const auto frames : counts.frames) {
                n += frames;
            }
            return n;
        };
        // The data thread's own CPU time: in the large blocks the decode
        // tasks run beside the cutting, and on a shared machine wall time
        // would count their contention and the scheduler's, not the cutting.
        // A produce call that waits for room in the pool is not charged for
        // the wait.
        double cutting = 0;
        for (const QByteArray& block : blocks) {
            const double start = threadSeconds();
            converter.produce(block);
            cutting += threadSeconds() - start;
            converter.waitForDecoding();
        }
        stop = true;
        taker.join();
        settled += converter.takeResults().size();
        // A taker that the machine holds back may leave the queue to flush.
        if (settled.load() + dropped() != converter.framesCut()) {
            state.SkipWithError("a frame was neither decoded nor counted as dropped");
            break;
        }
        frames = settled.load();
        lost += dropped();
        state.SetIterationTime(cutting);
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["dropped"] = static_cast<double>(lost);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

// The road and its floors in short repetitions run in random turns
// (main turns interleaving on): a virtual machine's speed drifts by a tenth
// over seconds, which one long run of each side after the other would count
// as a difference between them.
void shortTurns(benchmark::internal::Benchmark* bench)
{
    bench_support::addSpread(bench);
    bench->UseRealTime()->MinTime(0.25)->Repetitions(21);
}

BENCHMARK(BM_DecodeFrameOnly)->Apply(shortTurns);
BENCHMARK(BM_CutBlocks)
    ->Apply(bench_support::addSpread)
    ->Arg(64 * 1024)
    ->Arg(20 * 1024 * 1024)
    ->ArgName("block")
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_RawInflate)->Apply(shortTurns);
BENCHMARK(BM_RawDecryptInflate)->Apply(shortTurns);
BENCHMARK(BM_ConverterRoad)->Arg(0)->Arg(1)->ArgName("encrypted")->Apply(shortTurns);

// Feeds 8 clouds and a list every 100 ms through the default pool, spread over
// the period as unsynchronised sensors send them, while another thread takes
// results every millisecond (the render thread takes them at most every frame).
void latencyAt10Hz(bool encrypted)
{
    const auto& frames = encrypted ? recorded().encryptedFrames : recorded().plainFrames;
    const std::string& separator =
        encrypted ? FrameEncoder::encryptedSeparator() : FrameEncoder::cloudSeparator();
    constexpr int TICKS = 50;
    RawDataToCloudConverter converter;
    std::mutex mutex;
    std::vector<Clock::time_point> cutAt;
    std::vector<double> latencies;
    std::atomic<bool> stop{false};
    std::thread taker([&] {
        while (!stop.load()) {
            auto results = converter.takeResults();
            const auto now = Clock::now();
            if (!results.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                for (std::size_t i = 0; i < results.size(); ++i) {
                    // Results come in finish order; the matching cut time is
                    // the oldest one not yet answered.
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(now - cutAt[latencies.size()])
                            .count());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    const auto start = Clock::now();
    converter.produce(QByteArray(separator.data(), static_cast<int>(separator.size())));
    std::size_t sent = 0;
    for (int tick = 0; tick < TICKS; ++tick) {
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const auto& frame = frames[k];
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(100000 * tick + 100000 * k / frames.size()));
            // The frame's bytes after its separator, then the next separator:
            // the last block cuts it.
            const std::string body = frame.substr(16) + separator;
            for (std::size_t at = 0; at < body.size(); at += BLOCK) {
                const auto n = std::min<std::size_t>(BLOCK, body.size() - at);
                const bool last = at + n == body.size();
                if (last) {
                    std::lock_guard<std::mutex> lock(mutex);
                    cutAt.push_back(Clock::now());
                }
                converter.produce(QByteArray(body.data() + at, static_cast<int>(n)));
            }
            ++sent;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    taker.join();

    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double worst = latencies.empty() ? 0 : latencies.back();
    std::printf("latency %-9s %d sensors x 10 Hz + lists, %zu frames sent, %zu decoded, "
                "%zu dropped: median %.2f ms, worst %.2f ms\n",
                encrypted ? "encrypted" : "plain", SENSORS, sent, latencies.size(),
                sent - latencies.size(), median, worst);
}

} // namespace

int main(int argc, char** argv)
{
    // Interleaved unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(arguments.begin(), arguments.end(), [](const char* argument) {
            return std::strncmp(argument, "--benchmark_enable_random_interleaving", 38) == 0;
        })) {
        arguments.insert(arguments.begin() + 1, interleave);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    recorded();
    bench_support::KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& figures = reporter.repetitions;
    using bench_support::describe;

    for (const char* figure : {"items_per_second", "cpu_frames_per_s"}) {
        const auto raw = figures.find("BM_RawInflate/", figure);
        std::printf("\nframes per second of %s, median (lowest-highest) of the repetitions\n",
                    figure[0] == 'i' ? "wall time" : "the process's CPU time");
        std::printf("%-36s %-22s %-22s %s\n", "", "raw inflate (a)", "ours", "ratio");
        const auto row = [&](const char* label, const char* name) {
            const auto ours = figures.find(name, figure);
            if (raw.empty() || ours.empty()) {
                return;
            }
            std::printf("%-36s %-22s %-22s %.3f\n", label, describe(raw, 1).c_str(),
                        describe(ours, 1).c_str(), ours.median / raw.median);
        };
        row("plain road (b)", "BM_ConverterRoad/encrypted:0/");
        row("encrypted road (b)", "BM_ConverterRoad/encrypted:1/");
        row("decode task alone", "BM_DecodeFrameOnly/");
        // The encrypted road against its own floor, decryption included.
        const auto decrypting = figures.find("BM_RawDecryptInflate/", figure);
        const auto encrypted = figures.find("BM_ConverterRoad/encrypted:1/", figure);
        if (!decrypting.empty() && !encrypted.empty()) {
            std::printf("%-36s %-22s %-22s %.3f\n", "encrypted road / (a') with decryption",
                        describe(decrypting, 1).c_str(), describe(encrypted, 1).c_str(),
                        encrypted.median / decrypting.median);
        }
    }

    const auto small = figures.find("BM_CutBlocks/block:65536/", "bytes_per_second");
    const auto large = figures.find("BM_CutBlocks/block:20971520/", "bytes_per_second");
    if (!small.empty() && !large.empty()) {
        std::printf("\n%-36s %-22s %-22s %s\n", "cutting MB/s (produce CPU time)", "64 KiB",
                    "20 MiB", "ratio");
        std::printf("%-36s %-22s %-22s %.3f\n", "same frames, two block sizes",
                    describe(small, 1, 1e-6).c_str(), describe(large, 1, 1e-6).c_str(),
                    large.median / small.median);
    }
    std::printf("\n");
    latencyAt10Hz(false);
    latencyAt10Hz(true);
    return 0;
}
