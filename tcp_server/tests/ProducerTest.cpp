/*
 * Checks how a producer delivers a string to its connected slots: each emit runs them on the
 * calling thread, so the tests read the captured results right after it. The cases cover copying
 * and order, disconnecting, and a slot that throws.
 */
#include <tcp_server/Producer.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvanta::kcl::Producer;

class TextProducer : public Producer<std::string>
{
public:
    using Producer::connectionCount;
    void emit(std::string text) { produce(text); }
};

TEST(ProducerTest, EverySlotGetsItsOwnCopyInConnectionOrder)
{
    TextProducer producer;
    std::vector<std::string> seen;
    producer.connect([&](std::string text) {
        text += "!"; // must not leak into the next slot's copy
        seen.push_back(text);
    });
    producer.connect([&](const std::string& text) { seen.push_back(text); });

    producer.emit("a");
    EXPECT_EQ(seen, (std::vector<std::string>{"a!", "a"}));
}

TEST(ProducerTest, DisconnectedSlotsStopReceivingAndCountUntilDropped)
{
    TextProducer producer;
    int first = 0;
    int second = 0;
    korvanta::kcl::Connection handle = producer.connect([&](std::string) { ++first; });
    // The returned handle is discarded, yet the slot must stay connected: second still reaches 1
    // below.
    producer.connect([&](std::string) { ++second; });

    handle.disconnect();
    EXPECT_EQ(producer.connectionCount(), 2); // the dead entry goes at the next delivery
    producer.emit("x");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(producer.connectionCount(), 1);

    producer.disconnectAll();
    // The count is read only after this delivery, so the test does not fix whether disconnectAll
    // or the delivery removes the entries.
    producer.emit("y");
    EXPECT_EQ(second, 1);
    EXPECT_EQ(producer.connectionCount(), 0);
}

TEST(ProducerTest, ThrowingSlotLeavesTheProducerUsable)
{
    TextProducer producer;
    bool throwNow = true;
    int calls = 0;
    producer.connect([&](std::string) {
        ++calls;
        if (throwNow) {
            throw std::runtime_error("slot failed");
        }
    });

    EXPECT_THROW(producer.emit("a"), std::runtime_error);
    // The slot captured this flag by reference, so the connected slot itself stops throwing.
    throwNow = false;
    producer.emit("b"); // would deadlock if the mutex were still held
    // The count rises before the throw, so the failed call counts too: 1 + 1 = 2.
    EXPECT_EQ(calls, 2);
}

} // namespace
