// Address texts as an operator types them. Only texts that are address
// literals reach the helpers that would otherwise ask the system resolver,
// so a run never leaves the machine.

#include "FuzzSupport.h"

#include <core/IpFormat.h>

#include <boost/asio/ip/address.hpp>

using korvanta::ip_format::ConvertIP;
namespace ip = boost::asio::ip;

namespace {

ip::address parsed(const std::string& text)
{
    boost::system::error_code error;
    const ip::address address = ip::make_address(text, error);
    KORVANTA_FUZZ_CHECK(!error);
    return address;
}

// The same family and bytes, whatever the scope id.
bool sameBytes(const ip::address& a, const ip::address& b)
{
    if (a.is_v4() || b.is_v4()) {
        return a == b;
    }
    return a.to_v6().to_bytes() == b.to_v6().to_bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = korvanta::fuzz::text(data, size);
    ConvertIP::splitIPaddressFromString(text);
    ConvertIP::splitPortFromString(text);
    if (!ConvertIP::isIPAddress(text)) {
        return 0;
    }
    const ip::address address = parsed(text);
    // Boost's own text of a scope id that names no interface (a negative or
    // huge number) may not read back as the same id; the scope is compared
    // only where Boost's text keeps it.
    const bool scopeKept = parsed(address.to_string()) == address;

    // Simplified: the same address, an IPv4-mapped one as its IPv4 address.
    const std::string simple = ConvertIP::simplifyIPv4Address(text);
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        const ip::address_v4 mapped = ip::make_address_v4(ip::v4_mapped, address.to_v6());
        KORVANTA_FUZZ_CHECK(parsed(simple) == ip::address(mapped));
    } else {
        KORVANTA_FUZZ_CHECK(sameBytes(parsed(simple), address));
    }

    // Expanded: the same address, its scope included.
    const std::string expanded = ConvertIP::unoptimizeIPv6Address(text);
    KORVANTA_FUZZ_CHECK(sameBytes(parsed(expanded), address));
    KORVANTA_FUZZ_CHECK(!scopeKept || parsed(expanded) == address);
    ConvertIP::simplifyIPAddressFormat(text);
    ConvertIP::toIPv6WithBrackets(text);
    ConvertIP::toIPv6WithOutBrackets(text);
    return 0;
}
