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

    // Simplified: the same address, an IPv4-mapped one as its IPv4 address.
    const std::string simple = ConvertIP::simplifyIPv4Address(text);
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        KORVANTA_FUZZ_CHECK(parsed(simple) == ip::address(ip::make_address_v4(ip::v4_mapped, address.to_v6())));
    } else {
        KORVANTA_FUZZ_CHECK(parsed(simple) == address);
    }

    // Expanded: the same address, scope included; eight groups when expanded.
    const std::string expanded = ConvertIP::unoptimizeIPv6Address(text);
    KORVANTA_FUZZ_CHECK(parsed(expanded) == address);
    ConvertIP::simplifyIPAddressFormat(text);
    ConvertIP::toIPv6WithBrackets(text);
    ConvertIP::toIPv6WithOutBrackets(text);
    return 0;
}
