/*
 * Turns address text into Boost.Asio addresses and prints them back in the spelling a caller
 * needs. Conversions go through makeIPAddressFromHost(), which parses a literal directly and asks
 * the resolver otherwise, so they can block on a lookup and throw when it fails. The two functions
 * that part an address from its port work on the bare text by counting colons. v6_protocol_ is
 * shared by all callers: setV6Protocol() sets it from a socket probe, and it must run before the
 * bracket functions to affect their result.
 */
#include "core/IpFormat.h"

#include "ResolvedAddress.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdio>
#include <vector>

namespace korvanta {
namespace ip_format {

bool ConvertIP::v6_protocol_ = false;
const int ConvertIP::max_size_ipv6_addr = 8;

namespace {

namespace ip = boost::asio::ip;

// Splits at every ':' and keeps empty parts; a text without ':' is one part.
std::vector<std::string> splitAtColons(const std::string& text)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto colon = text.find(':', start);
        if (colon == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

// count must not exceed parts.size(), as the index is unchecked; the callers test the number of
// parts first.
std::string joinWithColons(const std::vector<std::string>& parts, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            joined += ':';
        }
        joined += parts[i];
    }
    return joined;
}

// Needs no lookup. IPv6 is tried before IPv4, and address is written only on success.
bool parseLiteral(const std::string& text, ip::address& address)
{
    boost::system::error_code error;
    const ip::address_v6 v6 = ip::make_address_v6(text, error);
    if (!error) {
        address = v6;
        return true;
    }
    const ip::address_v4 v4 = ip::make_address_v4(text, error);
    if (!error) {
        address = v4;
        return true;
    }
    return false;
}

bool isKeptCompressed(const ip::address_v6& address)
{
    const auto bytes = address.to_bytes();
    // The mask keeps the top two bits of the second byte, so fe80 to febf match and fec0 does not.
    const bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    if (linkLocal) {
        return true;
    }
    bool mapped = bytes[10] == 0xff && bytes[11] == 0xff;
    for (int i = 0; i < 10 && mapped; ++i) {
        mapped = bytes[i] == 0;
    }
    if (mapped) {
        return true;
    }
    bool loopback = bytes[15] == 1;
    for (int i = 0; i < 15 && loopback; ++i) {
        loopback = bytes[i] == 0;
    }
    // A first byte of 0xff marks multicast. Loopback needs fifteen zero bytes before the 1, so
    // "::1" stays short while "::2" is expanded.
    return loopback || bytes[0] == 0xff;
}

// An address printed with a trailing dotted quad (IPv4-compatible form,
// "::1.2.3.4") gets that quad as its two hex groups, so that the expansion
// below still yields eight groups and a text that parses back to the address.
std::string withHexTail(const std::string& canonical, const ip::address_v6& address)
{
    const auto lastColon = canonical.rfind(':');
    if (canonical.find('.', lastColon) == std::string::npos) {
        return canonical;
    }
    const auto bytes = address.to_bytes();
    char tail[16];
    std::snprintf(tail, sizeof tail, "%x:%x", (bytes[12] << 8) | bytes[13],
                  (bytes[14] << 8) | bytes[15]);
    return canonical.substr(0, lastColon + 1) + tail;
}

// The first empty part stands for the left-out zeros and becomes 8 minus the colon count groups.
// For "2001:db8::1", three colons give five zero groups, and with "2001", "0db8" and the last
// group "1" that makes eight. The last group is not padded.
std::string expandGroups(const std::string& compressed)
{
    std::size_t colons = 0;
    for (const char c : compressed) {
        if (c == ':') {
            ++colons;
        }
    }
    const std::size_t firstRun =
        colons < static_cast<std::size_t>(ConvertIP::max_size_ipv6_addr)
            ? static_cast<std::size_t>(ConvertIP::max_size_ipv6_addr) - colons
            : 0;

    std::string out;
    std::string rest = compressed;
    bool emptySeen = false;
    for (auto colon = rest.find(':'); colon != std::string::npos; colon = rest.find(':')) {
        const std::string part = rest.substr(0, colon);
        rest.erase(0, colon + 1);
        if (!part.empty()) {
            if (part.size() < 4) {
                out.append(4 - part.size(), '0');
            }
            out += part;
            out += ':';
        } else if (!emptySeen) {
            emptySeen = true;
            for (std::size_t i = 0; i < firstRun; ++i) {
                out += "0000:";
            }
        } else {
            // A text that begins with "::" has two empty parts: "::2" gets six groups from the
            // first, one here, and then "2".
            out += "0000:";
        }
    }
    // A zero run that reaches the end leaves nothing after the last colon.
    out += rest.empty() ? std::string("0000") : rest;
    return out;
}

} // namespace

// Literals only: a host name gives false without a lookup.
bool ConvertIP::isIPAddress(const std::string& text)
{
    ip::address address;
    return parseLiteral(text, address);
}

bool ConvertIP::isIPv4(const std::string& text)
{
    try {
        return makeIPAddressFromHost(text).is_v4();
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool ConvertIP::isIPv6(const std::string& text)
{
    try {
        return makeIPAddressFromHost(text).is_v6();
    } catch (const std::runtime_error&) {
        return false;
    }
}

ip::address ConvertIP::makeIPAddressFromHost(const std::string& text)
{
    ip::address address;
    if (parseLiteral(text, address)) {
        return address;
    }
    boost::asio::io_context context;
    ip::tcp::resolver resolver(context);
    // numeric_service has "1" read as a port number, not a service name; only the addresses of the
    // results are used.
    const auto results = resolver.resolve(text, "1", ip::tcp::resolver::numeric_service);
    return detail::lastResolvedAddress(results, text);
}

std::string ConvertIP::simplifyIPv4Address(const std::string& text)
{
    const ip::address address = makeIPAddressFromHost(text);
    // Only the IPv4-mapped form is reduced: a text such as "1::ffff:2" also
    // has "ffff" as its third of four parts, but is no IPv4 address. A scope
    // id has no meaning for the IPv4 address and is not kept.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

std::string ConvertIP::unoptimizeIPv6Address(const std::string& text)
{
    const ip::address address = makeIPAddressFromHost(text);
    const std::string canonical = address.to_string();
    if (address.is_v4() || isKeptCompressed(address.to_v6())) {
        return canonical;
    }
    // A scope suffix ("%1") follows the last group: the groups are expanded
    // without it and it is put back as it was.
    const auto percent = canonical.find('%');
    const std::string groups = canonical.substr(0, percent);
    const std::string scope =
        percent == std::string::npos ? std::string() : canonical.substr(percent);
    return expandGroups(withHexTail(groups, address.to_v6())) + scope;
}

// The first call has already resolved a host name, so the second parses a literal. It prints the
// canonical form again, with a mapped address reduced to plain IPv4.
std::string ConvertIP::simplifyIPAddressFormat(const std::string& text)
{
    return simplifyIPv4Address(unoptimizeIPv6Address(text));
}

std::string ConvertIP::toIPv6WithBrackets(const std::string& text)
{
    const ip::address address = makeIPAddressFromHost(text);
    const std::string canonical = address.to_string();
    if (address.is_v6()) {
        return "[" + canonical + "]";
    }
    return v6_protocol_ ? "[::ffff:" + canonical + "]" : canonical;
}

std::string ConvertIP::toIPv6WithOutBrackets(const std::string& text)
{
    const ip::address address = makeIPAddressFromHost(text);
    const std::string canonical = address.to_string();
    if (address.is_v4() && v6_protocol_) {
        return "::ffff:" + canonical;
    }
    return canonical;
}

std::string ConvertIP::splitIPaddressFromString(const std::string& text)
{
    const auto parts = splitAtColons(text);
    const auto count = parts.size();
    // Nine parts are eight groups and a port, unless the text starts with "::": "::2:3:4:5:6:7:8"
    // also has nine parts but is all address.
    if (count == 9 && !parts[0].empty() && !parts[1].empty()) {
        return joinWithColons(parts, 8);
    }
    if (count == 2) {
        return parts[0];
    }
    if (count == 5 && parts[2] == "ffff") {
        return joinWithColons(parts, 4);
    }
    // "::1:80" is read as loopback with port 80. Texts that fit no case are returned whole.
    if (count == 4 && joinWithColons(parts, 3) == "::1") {
        return "::1";
    }
    return text;
}

// Uses the same cases as splitIPaddressFromString(), and the two must change together, or address
// and port would be cut at different places. Without a recognised port the result is the word
// "undefined", not an empty string.
std::string ConvertIP::splitPortFromString(const std::string& text)
{
    const auto parts = splitAtColons(text);
    const auto count = parts.size();
    if ((count == 9 && !parts[0].empty() && !parts[1].empty()) || count == 2 ||
        (count == 5 && parts[2] == "ffff") || (count == 4 && joinWithColons(parts, 3) == "::1")) {
        return parts.back();
    }
    return "undefined";
}

// Opening an acceptor, with no bind, is enough to learn whether IPv6 is available; the probe
// closes when it goes out of scope. When both opens fail, v6_protocol_ keeps its earlier value and
// error carries the IPv4 failure.
bool ConvertIP::setV6Protocol(std::string& error)
{
    boost::asio::io_context context;
    ip::tcp::acceptor probe(context);
    boost::system::error_code failure;
    probe.open(ip::tcp::v6(), failure);
    if (!failure) {
        v6_protocol_ = true;
        return true;
    }
    probe.open(ip::tcp::v4(), failure);
    if (!failure) {
        v6_protocol_ = false;
        return true;
    }
    error = "Failed in open: " + failure.message();
    return false;
}

bool ConvertIP::getV6Protocol() { return v6_protocol_; }

} // namespace ip_format
} // namespace korvanta
