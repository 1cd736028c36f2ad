/*
 * One thread extends the timed A-to-B series, another keeps attaching and removing frame D, and
 * two readers query the same TransformManager meanwhile. The threads make no test assertions
 * themselves: they count surprising results in an atomic counter, which the main thread checks
 * after joining them. The settled graph is then compared with what the writers must have left
 * behind.
 */
#include "core/TransformGraph.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using korvanta::Pose;
using korvanta::TransformManager;
using Result = TransformManager::TransformManagerResult;
using Method = TransformManager::InterpolationMethod;

// Writers extend a timed series and reshape the graph while readers look up
// transforms; every answer must be one of the legitimate results.
TEST(TransformManagerThreadsTest, ConcurrentUpdatesAndLookups)
{
    TransformManager manager;
    manager.setTransform(L"A", L"B", Pose(), 1);
    // Both links exist before a thread starts, so the readers have a path from A to C from their
    // first round.
    manager.setTransform(L"B", L"C", Pose(), 0);

    constexpr int ROUNDS = 300;
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 2; i < ROUNDS; ++i) {
            Pose pose;
            pose.setPosition(static_cast<float>(i), 0.0f, 0.0f);
            manager.setTransform(L"A", L"B", pose, i);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            manager.setTransform(L"C", L"D", Pose(), 0);
            manager.setOrigin(L"D", "origin", Pose());
            // No other thread touches D, so the removal has to succeed in each round.
            if (manager.removeFrame(L"D") != Result::Success) {
                ++unexpected;
            }
        }
    });
    for (int reader = 0; reader < 2; ++reader) {
        threads.emplace_back([&] {
            for (int i = 1; i < ROUNDS; ++i) {
                Pose out;
                const Result result =
                    manager.getTransform(L"A", L"C", i, Method::Extrapolated, out);
                // A reader may ask for time i before the writer has stored it, so OutOfRange
                // counts as a proper answer.
                if (result != Result::Success && result != Result::OutOfRange) {
                    ++unexpected;
                }
                manager.getFrames();
                manager.indirectConnectionExists(L"A", L"D");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(manager.getFrames(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    Pose out;
    ASSERT_EQ(manager.getTransform(L"A", L"B", out), Result::Success);
    // The writer's loop ends before ROUNDS, so the newest position is 299.
    EXPECT_FLOAT_EQ(out.position().x(), static_cast<float>(ROUNDS - 1));
}

} // namespace
