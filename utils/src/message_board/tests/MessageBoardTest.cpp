/*
 * Pins down how the board treats stored and published values, subscriptions, removal, errors,
 * moves and threads. A stored value is a producer kept under its key, which later subscribers and
 * readers call again; a published value goes to the present subscriber and is then gone. Reads
 * pass a default that no stored value uses, so getting it back means the key has no value. Most
 * tests work on a private board from the fixture, and one drives the dispatcher directly to reach
 * the consuming form of connect.
 */
#include "message_board/MessageBoard.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using korvanta::messaging::EventDispatcher;
using korvanta::messaging::MessageBoard;

namespace {

// A board of its own per test, so that no test sees another's keys.
class TestBoard : public MessageBoard
{
public:
    // The base constructor and keyExpr are protected, so deriving is what makes them usable here.
    TestBoard() = default;
    using MessageBoard::keyExpr;
};

// Records what a subscriber received.
struct Received
{
    std::vector<int> values;
    // The returned function points at this object, so the object must stay in place for as long as
    // the board may call it.
    std::function<void(const int&)> callback()
    {
        return [this](const int& value) { values.push_back(value); };
    }
};

class MessageBoardTest : public ::testing::Test
{
protected:
    TestBoard board;
};

} // namespace

TEST_F(MessageBoardTest, KeyJoinsGroupAndName)
{
    EXPECT_EQ(TestBoard::keyExpr("CyberSecurity", "SecuredMode"), "CyberSecurity:SecuredMode");
    // A colon inside the group is kept unchanged, so the key alone does not tell where the group
    // ends.
    EXPECT_EQ(TestBoard::keyExpr("JSON:LidarSecureVaultManager", "GetSensorsSecured"),
              "JSON:LidarSecureVaultManager:GetSensorsSecured");
    EXPECT_EQ(&MessageBoard::instance(), &MessageBoard::instance_);
}

TEST_F(MessageBoardTest, StoredValueReachesLaterSubscriberAndReaders)
{
    int source = 7;
    // The lambda holds a reference to source, not a copy of 7, which the change to 9 below makes
    // visible.
    board.updateWithLamda<int>("G", "n", [&source] { return source; });

    Received received;
    board.subscribeToUpdate<int>("G", "n", received.callback());
    EXPECT_EQ(received.values, std::vector<int>{7});

    // The stored value is a producer: readers see the value at read time.
    source = 9;
    EXPECT_EQ(board.read<int>("G", "n", -1), 9);

    board.updateWithLamda<int>("G", "n", [] { return 11; });
    // 9 is missing because changing source notifies no one; the subscriber hears of a value on
    // subscribing and on each dispatch.
    EXPECT_EQ(received.values, (std::vector<int>{7, 11}));
    EXPECT_EQ(board.read<int>("G", "n", -1), 11);
}

TEST_F(MessageBoardTest, PublishedValueIsHandedOverButNotStored)
{
    board.publish<int>("G", "n", 3);
    Received late;
    board.subscribeToUpdate<int>("G", "n", late.callback());
    // 3 was published before the subscription and not kept, so there is nothing to deliver at
    // once.
    EXPECT_TRUE(late.values.empty());
    EXPECT_EQ(board.read<int>("G", "n", -1), -1);

    board.publish<int>("G", "n", 4);
    EXPECT_EQ(late.values, std::vector<int>{4});
    EXPECT_EQ(board.read<int>("G", "n", -1), -1);
    EXPECT_EQ(board.read<int>("G", "never", 42), 42);
}

TEST_F(MessageBoardTest, LastSubscriberTakesOverWhileTheCountRemembersBoth)
{
    Received first;
    Received second;
    board.updateWithLamda<int>("G", "n", [] { return 1; });
    board.subscribeToUpdate<int>("G", "n", first.callback());
    // Takes the place of the first subscriber, yet raises the key's count to 2. Both received the
    // stored 1 on subscribing.
    board.subscribeToUpdate<int>("G", "n", second.callback());

    board.publish<int>("G", "n", 2);
    EXPECT_EQ(first.values, std::vector<int>{1});
    EXPECT_EQ(second.values, (std::vector<int>{1, 2}));

    // One non-forced unsubscribe only lowers the count.
    board.unsubscribe("G", "n", false);
    board.publish<int>("G", "n", 3);
    EXPECT_EQ(second.values, (std::vector<int>{1, 2, 3}));
    // Still the stored 1: publishing 2 and 3 did not touch the producer.
    EXPECT_EQ(board.read<int>("G", "n", -1), 1);

    // The last one removes the key with its stored value.
    board.unsubscribe("G", "n", false);
    board.publish<int>("G", "n", 4);
    EXPECT_EQ(second.values, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(board.read<int>("G", "n", -1), -1);

    // A key without subscriptions is left alone, stored value included.
    board.updateWithLamda<int>("G", "stored", [] { return 5; });
    // Without a count entry a non-forced removal returns early, before anything is erased.
    board.unsubscribe("G", "stored", false);
    EXPECT_EQ(board.read<int>("G", "stored", -1), 5);
}

TEST_F(MessageBoardTest, ForcedUnsubscribeRemovesTheKeyAtOnce)
{
    Received received;
    board.updateWithLamda<int>("G", "n", [] { return 1; });
    // Three subscriptions bring the count to 3, and each one delivers the stored 1 again.
    board.subscribeToUpdate<int>("G", "n", received.callback());
    board.subscribeToUpdate<int>("G", "n", received.callback());
    board.subscribeToUpdate<int>("G", "n", received.callback());

    // Forced removal ignores the count of 3, so one call is enough.
    board.unsubscribe("G", "n", true);
    board.publish<int>("G", "n", 2);
    EXPECT_EQ(received.values, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(board.read<int>("G", "n", -1), -1);

    // The count went with the key: one new subscription is again the last.
    board.subscribeToUpdate<int>("G", "n", received.callback());
    // Had the old count survived, this call would only lower it and the 3 published next would
    // arrive.
    board.unsubscribe("G", "n", false);
    board.publish<int>("G", "n", 3);
    EXPECT_EQ(received.values, (std::vector<int>{1, 1, 1}));
}

TEST_F(MessageBoardTest, UnsubscribeAllRemovesKeysByTextPrefix)
{
    Received received;
    const auto store = [this](const std::string& group, const std::string& name) {
        board.updateWithLamda<int>(group, name, [] { return 1; });
    };
    store("CyberSecurity", "SecuredMode");
    store("CyberSecurity", "IP:10.0.0.5");
    // Another group, but its key starts with the same text, so it is removed along with
    // "CyberSecurity".
    store("CyberSecurityAudit", "Other");
    store("PointcloudConverter", "sensor-1");
    board.subscribeToUpdate<int>("CyberSecurity", "SecuredMode", received.callback());

    board.unsubscribeAll("CyberSecurity");
    EXPECT_EQ(board.read<int>("CyberSecurity", "SecuredMode", -1), -1);
    EXPECT_EQ(board.read<int>("CyberSecurity", "IP:10.0.0.5", -1), -1);
    EXPECT_EQ(board.read<int>("CyberSecurityAudit", "Other", -1), -1);
    EXPECT_EQ(board.read<int>("PointcloudConverter", "sensor-1", -1), 1);
    board.publish<int>("CyberSecurity", "SecuredMode", 2);
    // The only delivery is the stored 1 from subscribing; the 2 published after the removal finds
    // no subscriber.
    EXPECT_EQ(received.values, std::vector<int>{1});

    // Every key begins with the empty text, so this clears the whole board.
    board.unsubscribeAll("");
    EXPECT_EQ(board.read<int>("PointcloudConverter", "sensor-1", -1), -1);
}

TEST(EventDispatcher, ConsumingConnectTakesTheStoredValue)
{
    EventDispatcher dispatcher;
    dispatcher.dispatch<std::string>("k", std::function<std::string()>([] { return "once"; }));
    std::vector<std::string> received;
    dispatcher.connect<std::string>(
        "k", [&received](const std::string& value) { received.push_back(value); }, true);
    EXPECT_EQ(received, std::vector<std::string>{"once"});
    EXPECT_EQ(dispatcher.read<std::string>("k", "none"), "none");

    // The subscription itself stays.
    dispatcher.dispatch<std::string>("k", std::string("again"));
    EXPECT_EQ(received, (std::vector<std::string>{"once", "again"}));
}

TEST_F(MessageBoardTest, SubscriberMayUseTheBoardFromADispatch)
{
    Received relayed;
    board.subscribeToUpdate<int>("G", "relay", relayed.callback());
    int readInside = 0;
    // Subscribed before "source" has a value. With one stored, the callback would run under the
    // board's lock during subscribing, and its own board calls would wait for that lock.
    board.subscribeToUpdate<int>("G", "source", [this, &readInside](const int& value) {
        readInside = board.read<int>("G", "source", -1);
        board.publish<int>("G", "relay", value * 10);
        board.updateWithLamda<int>("G", "echo", [value] { return value; });
    });

    board.updateWithLamda<int>("G", "source", [] { return 4; });
    // The producer is stored before the subscriber is called, so the nested read already finds 4.
    EXPECT_EQ(readInside, 4);
    EXPECT_EQ(relayed.values, std::vector<int>{40});
    EXPECT_EQ(board.read<int>("G", "echo", -1), 4);
}

TEST_F(MessageBoardTest, EmptyFunctionsThrowAndLeaveTheBoardUsable)
{
    // An empty producer is stored before it is called.
    EXPECT_THROW(board.updateWithLamda<int>("G", "n", std::function<int()>()),
                 std::bad_function_call);
    // A read finds no usable producer under the key and falls back to the default.
    EXPECT_EQ(board.read<int>("G", "n", -1), -1);

    // An empty subscriber fails on the stored value before it replaces the old one.
    Received received;
    board.updateWithLamda<int>("G", "n", [] { return 1; });
    board.subscribeToUpdate<int>("G", "n", received.callback());
    EXPECT_THROW(board.subscribeToUpdate<int>("G", "n", std::function<void(const int&)>()),
                 std::bad_function_call);
    board.publish<int>("G", "n", 2);
    // The 1 comes from subscribing and the 2 from the publish, so the failed subscription left the
    // earlier subscriber in place.
    EXPECT_EQ(received.values, (std::vector<int>{1, 2}));

    // A throwing subscriber releases the lock on the way out.
    board.subscribeToUpdate<int>("G", "throws", [](const int&) { throw std::runtime_error("x"); });
    EXPECT_THROW(board.publish<int>("G", "throws", 1), std::runtime_error);
    // The board still delivers on another key after the exception has passed through it.
    board.publish<int>("G", "n", 3);
    EXPECT_EQ(received.values, (std::vector<int>{1, 2, 3}));
}

TEST_F(MessageBoardTest, AnotherValueTypeOnAKeyIsRejected)
{
    Received received;
    board.updateWithLamda<int>("G", "n", [] { return 1; });
    board.subscribeToUpdate<int>("G", "n", received.callback());

    // Producer and subscriber are kept with their type, so asking for another type throws; the
    // values are not converted, not even from int to double or bool.
    EXPECT_THROW(board.read<std::string>("G", "n", ""), std::bad_any_cast);
    EXPECT_THROW(board.publish<double>("G", "n", 2.0), std::bad_any_cast);
    EXPECT_THROW(board.updateWithLamda<double>("G", "n", [] { return 2.0; }), std::bad_any_cast);
    EXPECT_THROW(board.subscribeToUpdate<bool>("G", "n", [](const bool&) {}), std::bad_any_cast);

    // Nothing was replaced.
    EXPECT_EQ(board.read<int>("G", "n", -1), 1);
    // Delivery of 5 to the int subscriber shows that the rejected calls failed before they changed
    // the key.
    board.publish<int>("G", "n", 5);
    EXPECT_EQ(received.values, (std::vector<int>{1, 5}));
}

TEST_F(MessageBoardTest, MovedBoardKeepsItsKeys)
{
    board.updateWithLamda<int>("G", "n", [] { return 6; });
    // The dispatcher goes over to the new board, so the fixture's board must not be used after
    // this.
    TestBoard moved(std::move(board));
    EXPECT_EQ(moved.read<int>("G", "n", -1), 6);

    TestBoard target;
    target.updateWithLamda<int>("G", "n", [] { return 1; });
    // Assignment drops the target's own dispatcher with its value 1; the keys are not merged.
    target = std::move(moved);
    EXPECT_EQ(target.read<int>("G", "n", -1), 6);
}

TEST_F(MessageBoardTest, ConcurrentPublishersAndSubscribers)
{
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 200;
    std::atomic<int> delivered{0};
    // Nothing is stored yet, so subscribing adds no delivery and the count starts from 0.
    board.subscribeToUpdate<int>("G", "shared",
                                 [&delivered](const int&) { delivered.fetch_add(1); });

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([this, t] {
            // A key per thread keeps each count between 0 and 1, so each unsubscribe below is the
            // last one for its key.
            const std::string own = "own-" + std::to_string(t);
            for (int i = 0; i < ROUNDS; ++i) {
                board.updateWithLamda<int>("G", "shared", [i] { return i; });
                board.subscribeToUpdate<int>("G", own, [](const int&) {});
                board.publish<int>("G", own, i);
                (void)board.read<int>("G", "shared", -1);
                board.unsubscribe("G", own, false);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads times 200 rounds give 800 deliveries, one per update of the shared key; the reads
    // add none.
    EXPECT_EQ(delivered.load(), THREADS * ROUNDS);
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(board.read<int>("G", "own-" + std::to_string(t), -1), -1);
    }
}
