/*
 * Checks Signal, which calls its slots in the order they were connected, and Connection, the
 * handle that ends a subscription. Disconnecting marks the entry, which firings then skip; the
 * entry and its callable are destroyed when a later connect or firing prunes it. The tests cover
 * how arguments reach several slots, slots that cut themselves or others during a firing,
 * exceptions, and handles that outlive their signal. The thread tests rely on one lock being held
 * for a whole firing, so that firings run one after another.
 */
#include "core/Signal.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using korvanta::kcl::Connection;
using korvanta::kcl::Signal;

namespace {

TEST(SignalTest, FiringWithoutEntriesDoesNothing)
{
    Signal<int> signal;
    signal(1);
    EXPECT_EQ(signal.connectionCount(), 0);
}

TEST(SignalTest, SlotsRunInConnectionOrderAndOnlyTheLastTakesAnRvalue)
{
    Signal<std::vector<unsigned char>> signal;
    std::vector<std::string> calls;
    std::vector<std::size_t> sizes;
    for (const char* name : {"A", "B", "C"}) {
        // Taking the vector by value makes a misplaced move visible: a slot called after the
        // buffer was given away would record a size of 0.
        signal.connect([&, name](std::vector<unsigned char> bytes) {
            calls.emplace_back(name);
            sizes.push_back(bytes.size());
        });
    }

    std::vector<unsigned char> bytes(1000, 7);
    const unsigned char* data = bytes.data();
    const unsigned char* seenByLast = nullptr;
    // Connected fourth, so this is the slot that may take the rvalue. Comparing the data pointers
    // tells a move from a copy, which equal contents could not.
    signal.connect([&](std::vector<unsigned char> moved) { seenByLast = moved.data(); });
    signal(std::move(bytes));

    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 1000}));
    EXPECT_EQ(seenByLast, data) << "the last slot must receive the caller's buffer itself";
    EXPECT_TRUE(bytes.empty()); // NOLINT(bugprone-use-after-move)

    std::vector<unsigned char> kept(10, 1);
    signal(kept);
    EXPECT_EQ(kept.size(), 10u) << "an lvalue argument is never moved from";
}

TEST(SignalTest, ReferenceArgumentCarriesWhatEarlierSlotsWrote)
{
    // The int& reaches each slot as a reference to the caller's variable: the slots see 1, then 1
    // + 10 = 11, then 11 + 100 = 111.
    Signal<int, int, int&> signal;
    std::vector<int> seen;
    signal.connect([&](int a, int, int& total) {
        seen.push_back(total);
        total += a;
    });
    signal.connect([&](int, int b, int& total) {
        seen.push_back(total);
        total += b;
    });
    signal.connect([&](int, int, int& total) { seen.push_back(total); });

    int total = 1;
    signal(10, 100, total);
    EXPECT_EQ(seen, (std::vector<int>{1, 11, 111}));
    EXPECT_EQ(total, 111);
}

TEST(SignalTest, ArgumentsConvertForEverySlot)
{
    // The firings pass a literal and a char pointer, not strings. Both slots must see the full
    // text, so the first may not use up what the second receives.
    Signal<std::string> signal;
    std::vector<std::string> seen;
    signal.connect([&](std::string s) { seen.push_back(s); });
    signal.connect([&](const std::string& s) { seen.push_back(s); });
    signal("text");
    const char* pointer = "more";
    signal(pointer);
    EXPECT_EQ(seen, (std::vector<std::string>{"text", "text", "more", "more"}));
}

TEST(SignalTest, DisconnectedEntryIsErasedAtNextConnectOrFiring)
{
    for (const bool byFiring : {false, true}) {
        SCOPED_TRACE(byFiring ? "erased by a firing" : "erased by a connect");
        Signal<> signal;
        // After the reset below, the slot's capture holds the only strong reference, so watch
        // expires exactly when the signal destroys the callable.
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> watch = token;
        int calls = 0;
        Connection connection = signal.connect([token, &calls] { ++calls; });
        token.reset();

        connection.disconnect();
        connection.disconnect(); // repeating is harmless
        // The count includes entries that are cut but not yet erased.
        EXPECT_EQ(signal.connectionCount(), 1);
        EXPECT_FALSE(watch.expired())
            << "the dead entry keeps its slot until the next pruning point";

        if (byFiring) {
            signal();
            EXPECT_EQ(signal.connectionCount(), 0);
        } else {
            signal.connect([] {});
            // The dead entry went as the new one came, otherwise this would be 2.
            EXPECT_EQ(signal.connectionCount(), 1);
        }
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(calls, 0);
    }
}

TEST(SignalTest, DroppingEveryHandleKeepsTheSlotConnected)
{
    Signal<> signal;
    int calls = 0;
    {
        // Both handles are destroyed at the end of the block without a disconnect. A handle's
        // destructor does not end the subscription, so callers may ignore what connect returns.
        Connection connection = signal.connect([&] { ++calls; });
        Connection copy = connection;
    }
    signal();
    signal();
    EXPECT_EQ(calls, 2);
}

TEST(SignalTest, CopiesOfAHandleCutTheSameSubscription)
{
    Signal<> signal;
    int calls = 0;
    std::vector<Connection> handles{signal.connect([&] { ++calls; })};
    Connection copy = handles.front();
    // Handles share one subscription, so cutting it through the copy is enough. The firing then
    // skips the entry and erases it, which brings the count to 0.
    copy.disconnect();
    signal();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(signal.connectionCount(), 0);
}

TEST(SignalTest, SlotDisconnectingItselfRunsToItsEnd)
{
    Signal<> signal;
    std::vector<std::string> calls;
    // Declared before the connect because the slot captures it by reference, while the handle is
    // assigned only after connect returns.
    Connection self;
    self = signal.connect([&] {
        // The cut must not destroy the callable that is running: the next line still uses its
        // captures.
        self.disconnect();
        calls.emplace_back("self");
    });
    signal.connect([&] { calls.emplace_back("next"); });
    signal();
    signal();
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next", "next"}));
}

// Each slot refers to an owner object that the first slot destroys when it
// cuts that slot's subscription; calling a cut slot would touch freed memory.
class SignalOwnerGoneTest : public ::testing::Test
{
protected:
    struct Owner
    {
        std::vector<std::string>* log;
        std::string name;
        void onEvent() { log->push_back(name); }
    };

    // The slot keeps a raw pointer, so the owner has to live until this subscription is cut. The
    // owner at the index must already exist.
    Connection connectOwner(std::size_t index)
    {
        Owner* owner = owners[index].get();
        return signal.connect([owner] { owner->onEvent(); });
    }

    Signal<> signal;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Owner>> owners;
};

TEST_F(SignalOwnerGoneTest, DisconnectedLaterEntriesAreNotCalledInTheSameFiring)
{
    // 0 cuts 1 (the entry right after it, already chosen as next) and 3;
    // 2 and 4 stay.
    for (const char* name : {"first", "next", "middle", "later", "last"}) {
        owners.push_back(std::make_unique<Owner>(Owner{&log, name}));
    }
    std::vector<Connection> connections;
    // The slot refers to connections by reference, and the vector is filled completely before the
    // firing, so indexes 1 and 3 are valid by then. From index 1 on, connections[i] belongs to
    // owners[i]; entry 0 is the cutter itself.
    connections.push_back(signal.connect([&] {
        log.emplace_back("cutter");
        // Entry 1 is cut and its owner destroyed before the walk moves on, so its flag has to be
        // tested when its turn comes and not when it is chosen as next.
        connections[1].disconnect();
        owners[1].reset();
        connections[3].disconnect();
        owners[3].reset();
    }));
    for (std::size_t i = 1; i < owners.size(); ++i) {
        connections.push_back(connectOwner(i));
    }

    signal();
    EXPECT_EQ(log, (std::vector<std::string>{"cutter", "middle", "last"}));
}

TEST_F(SignalOwnerGoneTest, CutLastEntryDoesNotReceiveTheArguments)
{
    owners.push_back(std::make_unique<Owner>(Owner{&log, "last"}));
    Connection last;
    // Only two entries, so the one being cut is the last, the one that may be handed the arguments
    // as rvalues. It needs the same test of its flag as the others.
    signal.connect([&] {
        log.emplace_back("cutter");
        last.disconnect();
        owners[0].reset();
    });
    last = connectOwner(0);
    signal();
    EXPECT_EQ(log, (std::vector<std::string>{"cutter"}));
    signal(); // the walk had passed the entry: the next firing erases it
    EXPECT_EQ(signal.connectionCount(), 1);
}

TEST(SignalTest, DisconnectAfterDisconnectAllOrDestructionDoesNothing)
{
    // Declared outside the block so that the handles outlive the signal. A disconnect through them
    // must notice that its entry, or the whole signal, is gone.
    Connection afterClear;
    Connection afterDestruction;
    {
        Signal<int> signal;
        afterClear = signal.connect([](int) {});
        signal.connect([](int) {});
        signal.disconnectAll();
        EXPECT_EQ(signal.connectionCount(), 0);
        afterClear.disconnect();
        afterDestruction = signal.connect([](int) {});
    }
    afterDestruction.disconnect();
}

TEST(SignalTest, ThrowingSlotStopsTheFiringOnly)
{
    Signal<int> signal;
    std::vector<int> calls;
    bool shouldThrow = true;
    signal.connect([&](int) { calls.push_back(1); });
    signal.connect([&](int) {
        calls.push_back(2);
        if (shouldThrow) {
            throw std::runtime_error("slot failed");
        }
    });
    signal.connect([&](int) { calls.push_back(3); });

    // The exception reaches the caller and the third slot is skipped, but no entry is removed, as
    // the second firing shows.
    EXPECT_THROW(signal(0), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    // The slot captured this flag by reference, so the change takes effect without connecting
    // again.
    shouldThrow = false;
    calls.clear();
    signal(0); // the lock was released: the signal is usable again
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

TEST(SignalTest, EmptyCallableIsAcceptedAndThrowsWhenReached)
{
    // Places the empty callable once in the middle and once at the end, as the last slot receives
    // its arguments differently.
    for (const bool last : {false, true}) {
        Signal<int> signal;
        int calls = 0;
        signal.connect([&](int) { ++calls; });
        signal.connect(std::function<void(int)>());
        if (!last) {
            signal.connect([&](int) { ++calls; });
        }
        EXPECT_EQ(signal.connectionCount(), last ? 2 : 3);
        EXPECT_THROW(signal(1), std::bad_function_call);
        // The slot before the empty one has run and the one after it is not reached, so the count
        // is 1 in both rounds.
        EXPECT_EQ(calls, 1);
    }
}

// Several threads fire, connect and disconnect the same signal at once; the
// sanitizer build checks that nothing races.
TEST(SignalThreadTest, DisconnectWhileOtherThreadsFire)
{
    constexpr int SLOTS = 64;
    constexpr int FIRING_THREADS = 3;
    constexpr int FIRINGS = 300;

    Signal<int> signal;
    // Sized once and never grown: atomics can be neither copied nor moved, and the slots index
    // into this vector while threads run.
    std::vector<std::atomic<int>> calls(SLOTS);
    std::vector<Connection> connections;
    for (int i = 0; i < SLOTS; ++i) {
        connections.push_back(signal.connect([&calls, i](int) { ++calls[i]; }));
    }

    // Start gate: the threads spin until it opens, so that they overlap instead of finishing one
    // by one while others are still being created.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < FIRING_THREADS; ++t) {
        threads.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int n = 0; n < FIRINGS; ++n) {
                signal(n);
            }
        });
    }
    std::atomic<int> extraCalls{0}; // counted only to give the slots work
    threads.emplace_back([&] {
        while (!go) {
            std::this_thread::yield();
        }
        for (int n = 0; n < 50; ++n) {
            // A firing may fall between the connect and the disconnect, so no exact number of
            // extra calls can be expected.
            signal.connect([&](int) { ++extraCalls; }).disconnect();
            (void)signal.connectionCount();
        }
    });

    // Two threads cut the subscriptions, each its own half.
    std::vector<int> callsAfterCut(SLOTS);
    // The halves are split by parity: 0 cuts the even slots and 1 the odd ones. No two threads
    // write the same element of callsAfterCut, so plain ints are enough.
    auto cutter = [&](int first) {
        while (!go) {
            std::this_thread::yield();
        }
        for (int i = first; i < SLOTS; i += 2) {
            connections[i].disconnect();
            // Read right after the cut, as the base for the comparison below. disconnect does not
            // wait for a running firing, so the count may still rise by one.
            callsAfterCut[i] = calls[i].load();
            std::this_thread::yield();
        }
    };
    threads.emplace_back(cutter, 0);
    threads.emplace_back(cutter, 1);

    go = true;
    for (auto& thread : threads) {
        thread.join();
    }

    // All threads are joined, so these counts are final and any later increase must come from the
    // firing below.
    std::vector<int> before(SLOTS);
    for (int i = 0; i < SLOTS; ++i) {
        before[i] = calls[i].load();
        // Firings run one at a time, so only the firing that was already
        // past the slot's flag when it was cut may still call it once.
        EXPECT_LE(before[i] - callsAfterCut[i], 1) << "slot " << i;
    }
    // This firing must call none of the slots, and it prunes the dead entries that are left, so
    // the count drops to 0.
    signal(0);
    EXPECT_EQ(signal.connectionCount(), 0);
    for (int i = 0; i < SLOTS; ++i) {
        EXPECT_EQ(calls[i].load(), before[i]) << "slot " << i << " was called after its disconnect";
    }
}

TEST(SignalThreadTest, SlotsOfConcurrentFiringsDoNotOverlap)
{
    // The signal's mutex is held while slots run, so a slot may use state
    // shared by all firings without a lock of its own.
    Signal<> signal;
    // Deliberately not atomic: overlapping slots could lose increments, and the sum would then
    // miss 4 * 1000 = 4000.
    long unguarded = 0;
    signal.connect([&] { ++unguarded; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int n = 0; n < 1000; ++n) {
                signal();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unguarded, 4000);
}

} // namespace
