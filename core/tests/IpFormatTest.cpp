/*
 * Pins down how ConvertIP classifies, splits, expands and shortens address text, mostly through
 * tables of input and expected output. The expansion is also parsed back with Boost.Asio, to show
 * that it still means the same address. Bracketing depends on a process-wide protocol flag, so the
 * tests that change it hold a guard that puts the old value back. The last tests cover the probe
 * that sets this flag from what the host supports, and the choice of one address from a resolver
 * result.
 */
#include "core/IpFormat.h"

#include "../src/ResolvedAddress.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvanta::ip_format::ConvertIP;
namespace ip = boost::asio::ip;

namespace {

// Keeps the process-wide protocol flag as a test found it.
class V6ProtocolGuard
{
public:
    // Construct this before the test first writes the flag. The destructor also runs when an
    // ASSERT leaves the test early, so later tests see the old value.
    V6ProtocolGuard() : saved_(ConvertIP::v6_protocol_) {}
    ~V6ProtocolGuard() { ConvertIP::v6_protocol_ = saved_; }

private:
    bool saved_;
};

// Counts colons plus one, which equals the number of groups only in text without "::". The
// compressed "::1" would count as 3.
int groupCount(const std::string& text)
{
    int groups = 1;
    for (const char c : text) {
        groups += c == ':' ? 1 : 0;
    }
    return groups;
}

} // namespace

TEST(IpFormat, RecognisesLiteralsOnly)
{
    struct Case
    {
        const char* text;
        bool literal;
    };
    // A scope suffix belongs to a literal; brackets and a port don't. Two "::" are refused because
    // the length of each zero run would be ambiguous.
    const Case cases[] = {
        {"::1", true},
        {"fe80::1%1", true},
        {"192.168.1.10", true},
        {"::ffff:10.0.0.1", true},
        {"2001:db8::1", true},
        {"localhost", false},
        {"", false},
        {"300.1.1.1", false},
        {"[::1]", false},
        {"10.0.0.1:80", false},
        {"2001:db8::1::2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertIP::isIPAddress(c.text), c.literal) << c.text;
    }
}

TEST(IpFormat, FamilyOfLiterals)
{
    struct Case
    {
        const char* text;
        bool v4;
        bool v6;
    };
    // An IPv4-mapped address counts as IPv6 here, although the simplifying functions turn it into
    // dotted IPv4 text.
    const Case cases[] = {
        {"10.0.0.1", true, false},
        {"::1", false, true},
        {"::ffff:10.0.0.1", false, true},
        {"fe80::1%1", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertIP::isIPv4(c.text), c.v4) << c.text;
        EXPECT_EQ(ConvertIP::isIPv6(c.text), c.v6) << c.text;
    }
    EXPECT_EQ(ConvertIP::makeIPAddressFromHost("10.0.0.1"), ip::make_address("10.0.0.1"));
}

TEST(IpFormat, SplitsAddressAndPort)
{
    struct Case
    {
        const char* text;
        const char* address;
        const char* port;
    };
    // Colons separate both groups and port, so some inputs are ambiguous: "::1:8080" is itself a
    // valid IPv6 address, yet its last group is taken as the port. "::1:2:3:4:5:6:7" stays whole,
    // and so does bracketed text, whose port is reported as "undefined". A lone ":" does split,
    // into an empty address and an empty port, unlike the empty string.
    const Case cases[] = {
        {"192.168.1.10:8080", "192.168.1.10", "8080"},
        {"192.168.1.10", "192.168.1.10", "undefined"},
        {"host.example:22", "host.example", "22"},
        {"::1:8080", "::1", "8080"},
        {"::1", "::1", "undefined"},
        {"::ffff:10.0.0.1:80", "::ffff:10.0.0.1", "80"},
        {"2001:db8:0:0:0:0:0:1:8080", "2001:db8:0:0:0:0:0:1", "8080"},
        {"::1:2:3:4:5:6:7", "::1:2:3:4:5:6:7", "undefined"},
        {"[fe80::1]:8080", "[fe80::1]:8080", "undefined"},
        {"", "", "undefined"},
        {":", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertIP::splitIPaddressFromString(c.text), c.address) << c.text;
        EXPECT_EQ(ConvertIP::splitPortFromString(c.text), c.port) << c.text;
    }
}

TEST(IpFormat, ExpandsIPv6ToEightGroups)
{
    struct Case
    {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        // Addresses whose compressed text is kept.
        {"fe80::1", "fe80::1"},
        {"::1", "::1"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"ff02::1", "ff02::1"},
        {"10.0.0.1", "10.0.0.1"},
        // Zero run at the start, in the middle and at the end.
        {"2001:db8::1", "2001:0db8:0000:0000:0000:0000:0000:1"},
        {"1::2", "0001:0000:0000:0000:0000:0000:0000:2"},
        {"2001:db8::", "2001:0db8:0000:0000:0000:0000:0000:0000"},
        {"::", "0000:0000:0000:0000:0000:0000:0000:0000"},
        {"::2:3", "0000:0000:0000:0000:0000:0000:0002:3"},
        {"2001:db8:1:2:3:4:5:6", "2001:0db8:0001:0002:0003:0004:0005:6"},
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:0db8:0000:0000:0000:0000:0000:1"},
        // An IPv4-compatible address has no dotted group in the expansion.
        {"::1.2.3.4", "0000:0000:0000:0000:0000:0000:0102:304"},
        // A scope suffix stays after the eighth group.
        {"2001:db8::%1", "2001:0db8:0000:0000:0000:0000:0000:0000%1"},
        {"::1.2.3.4%1", "0000:0000:0000:0000:0000:0000:0102:304%1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertIP::unoptimizeIPv6Address(c.text), c.expanded) << c.text;
    }
}

TEST(IpFormat, ExpansionParsesBackToTheSameAddress)
{
    // Choose inputs that really get expanded. Text that is kept compressed, such as "::1", would
    // fail the group count.
    const char* texts[] = {
        "2001:db8::1",    "1::",       "::2",        "::",           "a:b:c:d:e:f:1:2",
        "2001:db8:0:1::", "::1.2.3.4", "1:0:0:2::3", "2001:db8::%1", "::1.2.3.4%1"};
    for (const char* text : texts) {
        const std::string expanded = ConvertIP::unoptimizeIPv6Address(text);
        EXPECT_EQ(groupCount(expanded), ConvertIP::max_size_ipv6_addr) << text;
        // Must be an ASSERT: make_address throws on text it can't parse, which would end the test
        // without showing the expansion.
        ASSERT_TRUE(ConvertIP::isIPAddress(expanded)) << text << " -> " << expanded;
        EXPECT_EQ(ip::make_address(expanded), ip::make_address(text)) << text;
        EXPECT_EQ(ConvertIP::simplifyIPAddressFormat(text), ip::make_address(text).to_string());
    }
}

TEST(IpFormat, SimplifiesToCanonicalText)
{
    struct Case
    {
        const char* text;
        const char* ipv4Simplified;
        const char* formatSimplified;
    };
    // Mapped addresses are recognised whatever the case of "ffff", and become plain IPv4. A scope
    // suffix is lost in that step, since IPv4 text has none, but stays on an ordinary IPv6
    // address.
    const Case cases[] = {
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1", "2001:db8::1"},
        {"::ffff:10.0.0.1", "10.0.0.1", "10.0.0.1"},
        {"::FFFF:10.0.0.1", "10.0.0.1", "10.0.0.1"},
        {"10.0.0.1", "10.0.0.1", "10.0.0.1"},
        {"::1", "::1", "::1"},
        {"FE80::1", "fe80::1", "fe80::1"},
        // "ffff" as the third of four parts does not make an address IPv4-mapped.
        {"1::ffff:2", "1::ffff:2", "1::ffff:2"},
        {"100::ffff:0", "100::ffff:0", "100::ffff:0"},
        {"::ffff:10.0.0.1%1", "10.0.0.1", "10.0.0.1"},
        {"2001:db8::%1", "2001:db8::%1", "2001:db8::%1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertIP::simplifyIPv4Address(c.text), c.ipv4Simplified) << c.text;
        EXPECT_EQ(ConvertIP::simplifyIPAddressFormat(c.text), c.formatSimplified) << c.text;
    }
}

TEST(IpFormat, BracketsFollowTheProtocolFlag)
{
    // The loop below overwrites the process-wide flag for each case.
    V6ProtocolGuard guard;
    struct Case
    {
        const char* text;
        bool v6Protocol;
        const char* withBrackets;
        const char* withoutBrackets;
    };
    const Case cases[] = {
        {"10.0.0.1", false, "10.0.0.1", "10.0.0.1"},
        {"10.0.0.1", true, "[::ffff:10.0.0.1]", "::ffff:10.0.0.1"},
        {"::1", false, "[::1]", "::1"},
        {"::1", true, "[::1]", "::1"},
        {"2001:0db8::0001", false, "[2001:db8::1]", "2001:db8::1"},
    };
    for (const auto& c : cases) {
        ConvertIP::v6_protocol_ = c.v6Protocol;
        EXPECT_EQ(ConvertIP::getV6Protocol(), c.v6Protocol);
        EXPECT_EQ(ConvertIP::toIPv6WithBrackets(c.text), c.withBrackets) << c.text;
        EXPECT_EQ(ConvertIP::toIPv6WithOutBrackets(c.text), c.withoutBrackets) << c.text;
    }
}

TEST(IpFormat, ProtocolProbeSelectsWhatTheHostCanOpen)
{
    V6ProtocolGuard guard;
    boost::asio::io_context context;
    ip::tcp::acceptor probe(context);
    boost::system::error_code error;
    // Opening a socket here gives the expected answer for the machine running the test, so it
    // passes with or without IPv6. The overload with an error code reports a missing protocol
    // without throwing.
    probe.open(ip::tcp::v6(), error);
    const bool hostHasV6 = !error;

    // A marker text, to show that success leaves the caller's string alone.
    std::string reason = "untouched";
    ASSERT_TRUE(ConvertIP::setV6Protocol(reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(ConvertIP::getV6Protocol(), hostHasV6);
}

TEST(IpFormat, EmptyResolverResultIsAnError)
{
    using Results = ip::tcp::resolver::results_type;
    // Caught by hand because the error code matters as well as the type: callers see an empty
    // result as host_not_found.
    try {
        korvanta::ip_format::detail::lastResolvedAddress(Results(), "nowhere");
        FAIL() << "an empty result list must not yield an address";
    } catch (const boost::system::system_error& error) {
        EXPECT_EQ(error.code(), boost::asio::error::host_not_found);
    }

    const std::vector<ip::tcp::endpoint> endpoints = {{ip::make_address("10.0.0.1"), 1},
                                                      {ip::make_address("::1"), 1}};
    // Builds the result list from given endpoints, so no name lookup takes place. With the IPv4
    // endpoint first and ::1 second, the expected ::1 shows that the last entry wins.
    const Results listed = Results::create(endpoints.begin(), endpoints.end(), "twofold", "1");
    EXPECT_EQ(korvanta::ip_format::detail::lastResolvedAddress(listed, "twofold"),
              ip::make_address("::1"));
}
