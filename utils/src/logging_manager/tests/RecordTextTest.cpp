// The text of streamed records: byte for byte what a fresh std::ostringstream
// writes for the same insertions, although the record buffer is reused and
// common values skip the stream.

#include "ManagerFixture.h"

#include <logging_manager/LogRecordBuffer.h>
#include <logging_manager/Logger.h>
#include <logging_manager/Streamer.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using korvanta::test_support::RecordingSink;
using logtest::ManagerFixture;

namespace {

// A record can write this type only through a std::ostream, because that is the one type its
// operator takes.
struct Pair
{
    int x;
    int y;
};

std::ostream& operator<<(std::ostream& out, const Pair& p)
{
    return out << '(' << p.x << ',' << p.y << ')';
}

// The scoped Colour has no implicit conversion to int and needs its operator; Plain converts by
// itself and is written as 3.
enum class Colour { red = 7 };
enum Plain { plainValue = 3 };

std::ostream& operator<<(std::ostream& out, Colour c)
{
    return out << "colour" << static_cast<int>(c);
}

// Writes the same values into either kind of stream.
using Writer = std::function<void(LogStream&, std::ostream&)>;

// The macro is variadic because braces do not shield commas: Pair{1, -2} reaches it as two
// arguments. The insertions are pasted once per stream, so both see the same static types and each
// evaluates the expressions itself. Locals such as nullText are captured by reference and must
// outlive the writer.
#define SAME(...)                                                                                  \
    [&](LogStream& a, std::ostream& b) {                                                           \
        a __VA_ARGS__;                                                                             \
        b __VA_ARGS__;                                                                             \
    }

class RecordTextTest : public ManagerFixture
{
protected:
    // Sink and logger both start at trace, so neither level holds back the info records the tests
    // write.
    void SetUp() override
    {
        ManagerFixture::SetUp();
        captured = std::make_shared<RecordingSink>();
        streamer.addSink(captured, LogLevel::trace);
        logger = manager.addLogger("RecordText.Sub", LogLevel::trace);
        logger.setStreamer(&streamer, false);
    }

    // The record's text, and what a fresh string stream writes.
    std::pair<std::string, std::string> both(const Writer& write)
    {
        // A new stream per call carries no flags, fill or precision over from an earlier case. The
        // logger's name is put in by hand because a record's text starts with it.
        std::ostringstream expected;
        expected << "RecordText.Sub: ";
        {
            // The record reaches the sink when its LogStream is destroyed, so this block has to
            // close before take() is called.
            LogStream record = logger.infoStream();
            write(record, expected);
        }
        const auto records = captured->take();
        // ASSERT_EQ would not compile here, as it returns without a value. The test therefore goes
        // on after a failure, and the empty() check below keeps back() off an empty list.
        EXPECT_EQ(records.size(), 1u);
        return {records.empty() ? std::string() : records.back().text, expected.str()};
    }

    // Members are destroyed in reverse order, so the logger goes before the streamer whose address
    // it was given.
    Streamer streamer;
    std::shared_ptr<RecordingSink> captured;
    Logger logger;
};

} // namespace

TEST_F(RecordTextTest, ValuesAreWrittenAsAStringStreamWritesThem)
{
    const char* nullText = nullptr;
    // A writable array decays to char*, not const char*, so it tests a separate argument type.
    char mutableText[] = "mutable";
    const std::string text = "string";
    // Several doubles sit where six-digit output changes form: 1e-4 gives 0.0001 but 1e-5 gives
    // 1e-05, 123456.0 is written in full but 1234567.0 gives 1.23457e+06, and 999999.5 rounds up
    // to 1e+06. A width lasts for one insertion only, so the setw case reads "    42|7  abcd".
    const Writer cases[] = {
        SAME(<< "x=" << 5),
        SAME(<< true << false << 'c' << static_cast<signed char>('s')
             << static_cast<unsigned char>('u')),
        SAME(<< static_cast<short>(-12) << static_cast<unsigned short>(65535) << -7 << 7u),
        SAME(<< std::numeric_limits<long long>::min() << ' '
             << std::numeric_limits<long long>::max() << ' '
             << std::numeric_limits<unsigned long long>::max() << ' ' << 0L << ' ' << 0UL),
        SAME(<< 0.25 << ' ' << 0.1 << ' ' << 1e-5 << ' ' << 1e-4 << ' ' << 123456.0 << ' '
             << 1234567.0 << ' ' << 1e16 << ' ' << -0.0 << ' ' << 100.0 << ' ' << 3.14159265358979),
        SAME(<< std::numeric_limits<double>::max() << ' ' << std::numeric_limits<double>::lowest()
             << ' ' << std::numeric_limits<double>::denorm_min() << ' '
             << std::numeric_limits<double>::min() << ' ' << 0.000123456789 << ' ' << 999999.5),
        SAME(<< std::numeric_limits<double>::infinity() << ' '
             << -std::numeric_limits<double>::infinity() << ' '
             << std::numeric_limits<double>::quiet_NaN() << ' '
             << -std::numeric_limits<double>::quiet_NaN()),
        SAME(<< 0.1f << ' ' << 1.17549435e-38f << ' ' << 16777217.0f << ' ' << 2.5L),
        SAME(<< text << std::string_view("view") << mutableText << std::string()),
        SAME(<< Pair{1, -2} << Colour::red << plainValue << 1.5),
        SAME(<< static_cast<const void*>(nullptr) << ' ' << 42),
        // Manipulators change how later values are written.
        SAME(<< std::hex << 255 << ' ' << 2.5 << std::dec << ' ' << 255 << ' ' << 0.5),
        SAME(<< std::setw(6) << 42 << '|' << 7 << std::setw(4) << "ab"
             << "cd"),
        SAME(<< std::setfill('*') << std::setw(5) << 1.5 << 2.5 << std::setw(3) << 'c'),
        SAME(<< std::setprecision(3) << 3.14159 << ' ' << 2 << ' ' << 1.0 / 3),
        SAME(<< std::fixed << 0.25 << std::scientific << ' ' << 0.25 << std::defaultfloat << ' '
             << 0.25),
        SAME(<< std::boolalpha << true << std::noboolalpha << true << std::showpos << 5 << 0.5),
        SAME(<< std::showpoint << 2.0 << std::noshowpoint << ' ' << 2.0 << std::uppercase << 1e20),
        SAME(<< "line" << std::endl
             << "next" << std::ends << 1),
        // A null text marks the stream bad: nothing after it is written.
        SAME(<< "before " << nullText << " after" << 5 << 2.5 << Pair{3, 4}),
    };
    // The writers have no names, so the trace gives a failing case by its position in the array,
    // counted from 0.
    int index = 0;
    for (const Writer& write : cases) {
        SCOPED_TRACE(index++);
        const auto [actual, expected] = both(write);
        EXPECT_EQ(actual, expected);
    }
}

// A manipulator in one record leaves the next record's values untouched.
TEST_F(RecordTextTest, StreamStateEndsWithItsRecord)
{
    // Each statement is one record, as its temporary LogStream ends at the semicolon. Here 255 is
    // ff in hex, padded with seven zeros to width 9.
    logger.infoStream() << std::hex << std::setprecision(2) << std::setfill('0') << std::setw(9)
                        << 255;
    // With state left over from the record above, this would read "ff 3.1 0001".
    logger.infoStream() << 255 << ' ' << 3.14159 << ' ' << std::setw(4) << 1;
    // A record that holds only a manipulator is still delivered, with just the name prefix. The
    // next one must write true as 1.
    logger.infoStream() << std::boolalpha;
    logger.infoStream() << true;
    EXPECT_EQ(captured->takeTexts(),
              (std::vector<std::string>{"info|RecordText.Sub: 0000000ff",
                                        "info|RecordText.Sub: 255 3.14159    1",
                                        "info|RecordText.Sub: ", "info|RecordText.Sub: 1"}));
}

// Random doubles and floats of every magnitude, and decimals of a few digits:
// the direct number formatting matches the stream's "%.6g".
TEST_F(RecordTextTest, NumbersMatchTheStreamForRandomValues)
{
    // The fixed seed makes a failing run repeatable with the same build.
    std::mt19937_64 random(20261212);
    std::uniform_int_distribution<int> digits(0, 999999);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 3000; ++i) {
        // Using 64 random bits as a double reaches every exponent and both signs, including
        // denormals and NaNs, which a uniform distribution over a range would hardly hit.
        const std::uint64_t bits = random();
        double fromBits;
        std::memcpy(&fromBits, &bits, sizeof fromBits);
        const float single = static_cast<float>(fromBits);
        // At most six significant digits, so rounding to six should give back the decimal: 123456
        // with exponent -2 is written as 1234.56.
        const double decimal = digits(random) * std::pow(10.0, exponent(random));
        // The added half puts a 5 just behind the last of six digits, the hardest place to round:
        // 123456.5 is an exact tie and goes to the even 123456.
        const double halfway = (digits(random) + 0.5) * std::pow(10.0, exponent(random));
        const auto [actual, expected] = both([&](LogStream& a, std::ostream& b) {
            a << fromBits << ' ' << single << ' ' << decimal << ' ' << halfway << ' '
              << static_cast<long long>(bits) << ' ' << bits;
            b << fromBits << ' ' << single << ' ' << decimal << ' ' << halfway << ' '
              << static_cast<long long>(bits) << ' ' << bits;
        });
        ASSERT_EQ(actual, expected) << "bits " << bits;
    }
}

// Under a global locale that groups digits, records write numbers as a fresh
// stream would (with that locale), and go back to plain digits after it.
TEST_F(RecordTextTest, GlobalLocaleIsHonoured)
{
    // The grouping string holds the character with value 3, not the digit '3': groups of three
    // digits, counted from the right.
    struct Grouping : std::numpunct<char>
    {
        char do_thousands_sep() const override { return '\''; }
        std::string do_grouping() const override { return "\3"; }
        char do_decimal_point() const override { return ','; }
    };
    // The locale owns the facet and deletes it with its last copy. A new global locale reaches
    // only streams constructed afterwards, such as the one both() creates.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Grouping));
    const auto [grouped, expectedGrouped] =
        both(SAME(<< 1234567 << ' ' << 2.5 << ' ' << 1234567.0));
    std::locale::global(previous);
    // Comparing with literal text proves that the locale took effect; the two streams would also
    // agree if both ignored it. The last number has a single digit before the comma, so there is
    // nothing to group.
    EXPECT_EQ(grouped, "RecordText.Sub: 1'234'567 2,5 1,23457e+06");
    EXPECT_EQ(grouped, expectedGrouped);
    const auto [plain, expectedPlain] = both(SAME(<< 1234567 << ' ' << 2.5));
    EXPECT_EQ(plain, "RecordText.Sub: 1234567 2.5");
    EXPECT_EQ(plain, expectedPlain);
}

namespace {

// A value whose output logs a record of its own while the outer record is
// being built on the same thread.
struct Chatty
{
    const Logger* logger;
    // Number of nested records still to be logged; 0 ends the recursion.
    int depth;
};

std::ostream& operator<<(std::ostream& out, const Chatty& c)
{
    // Depth 2 starts the inner2 record, whose own Chatty of depth 1 starts inner1, so three
    // records are open at once on one thread. The 0.5 after the nested value shows that a record
    // can go on once the inner one is finished.
    if (c.depth > 0) {
        c.logger->infoStream() << "inner" << c.depth << ' ' << Chatty{c.logger, c.depth - 1} << 0.5;
    }
    return out << "chatty" << c.depth;
}

} // namespace

TEST_F(RecordTextTest, RecordBuiltWhileAnotherIsBuiltKeepsBothIntact)
{
    logger.infoStream() << "outer " << 1 << ' ' << Chatty{&logger, 2} << ' ' << 2.5;
    logger.infoStream() << "after " << 3;
    // Records arrive in the order they are completed, innermost first. In "chatty00.5" the text
    // chatty0 is followed directly by 0.5.
    EXPECT_EQ(captured->takeTexts(),
              (std::vector<std::string>{"info|RecordText.Sub: inner1 chatty00.5",
                                        "info|RecordText.Sub: inner2 chatty10.5",
                                        "info|RecordText.Sub: outer 1 chatty2 2.5",
                                        "info|RecordText.Sub: after 3"}));
}

// A record far longer than the usual ones, then short ones: each is whole.
TEST_F(RecordTextTest, LongRecordThenShortOnes)
{
    const std::string block(100000, 'x');
    logger.infoStream() << block << 1;
    logger.infoStream() << 2;
    logger.infoStream() << 3.5;
    const auto texts = captured->takeTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "info|RecordText.Sub: " + block + "1");
    EXPECT_EQ(texts[1], "info|RecordText.Sub: 2");
    EXPECT_EQ(texts[2], "info|RecordText.Sub: 3.5");
}

// Every thread builds its records in a buffer of its own: no record takes
// text from another thread's record. Threads end with their buffers in use
// and new threads start.
TEST_F(RecordTextTest, ThreadsBuildTheirOwnRecords)
{
    constexpr int THREADS = 4;
    constexpr int RECORDS = 300;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            // t is captured by value because the loop changes it while the threads run.
            threads.emplace_back([this, t] {
                for (int i = 0; i < RECORDS; ++i) {
                    logger.infoStream() << "t" << t << " i" << i << ' ' << std::hex
                                        << (t * 1000 + i) << std::dec << ' ' << i * 0.5;
                }
            });
        }
        // Joining first means that every record is delivered before take(), and that the second
        // round starts only after the first round's threads have ended.
        for (auto& thread : threads) {
            thread.join();
        }
        const auto records = captured->take();
        ASSERT_EQ(records.size(), static_cast<std::size_t>(THREADS * RECORDS));
        // Records of different threads may interleave, but those of one thread must arrive in
        // order: next[t] is the index expected from thread t.
        std::vector<int> next(THREADS, 0);
        for (const auto& record : records) {
            int t = -1;
            int i = -1;
            ASSERT_EQ(std::sscanf(record.text.c_str(), "RecordText.Sub: t%d i%d", &t, &i), 2)
                << record.text;
            // This has to stop the test, since t is used as an index into next below.
            ASSERT_TRUE(t >= 0 && t < THREADS) << record.text;
            EXPECT_EQ(i, next[t]++);
            // The line is rebuilt from the parsed numbers alone: t2 i7 must be followed by 7d7
            // (2007 in hex) and 3.5, so text mixed in from another record shows up as a
            // difference.
            std::ostringstream expected;
            expected << "RecordText.Sub: t" << t << " i" << i << ' ' << std::hex << (t * 1000 + i)
                     << std::dec << ' ' << i * 0.5;
            EXPECT_EQ(record.text, expected.str());
        }
    }
}
