#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>

namespace korvanta {
namespace ip_format {

// Tests, resolves, splits and reformats IPv4 and IPv6 address texts, and
// holds the process-wide choice between an IPv6 and an IPv4 listening socket.
//
// Helpers marked "resolves" accept host names as well as literals and block
// on the system resolver for them; they throw boost::system::system_error
// (a std::runtime_error) when the name cannot be resolved.
class ConvertIP
{
public:
    ConvertIP() = default;
    ConvertIP(const ConvertIP&) = default;
    ConvertIP(ConvertIP&&) = default;
    ConvertIP& operator=(const ConvertIP&) { return *this; }
    ConvertIP& operator=(ConvertIP&&) { return *this; }

    // True when the text is an IPv6 or IPv4 literal; never resolves.
    static bool isIPAddress(const std::string& text);
    // True when the text is, or resolves to, an address of that family;
    // false when it does not resolve.
    static bool isIPv4(const std::string& text);
    static bool isIPv6(const std::string& text);

    // The literal's address, or the last address that the resolver lists for
    // a host name. Resolves.
    static boost::asio::ip::address makeIPAddressFromHost(const std::string& text);

    // Canonical text; an IPv4-mapped IPv6 address becomes dotted IPv4. Resolves.
    static std::string simplifyIPv4Address(const std::string& text);
    // An IPv6 address written out as eight groups (link-local, IPv4-mapped,
    // loopback and multicast addresses and IPv4 addresses come back in their
    // canonical text). Resolves.
    static std::string unoptimizeIPv6Address(const std::string& text);
    // Canonical compressed text, IPv4-mapped reduced to dotted IPv4. Resolves.
    static std::string simplifyIPAddressFormat(const std::string& text);
    // IPv6 text in square brackets; an IPv4 address is mapped into IPv6 only
    // while the IPv6 protocol is selected. Resolves.
    static std::string toIPv6WithBrackets(const std::string& text);
    static std::string toIPv6WithOutBrackets(const std::string& text);

    // Address and port of an "address:port" text, by text rules only; an
    // unrecognised text gives the whole text and "undefined".
    static std::string splitIPaddressFromString(const std::string& text);
    static std::string splitPortFromString(const std::string& text);

    // Probes whether an IPv6 TCP socket can be opened (else an IPv4 one) and
    // selects that protocol. False, with the reason in error, when neither opens.
    static bool setV6Protocol(std::string& error);
    static bool getV6Protocol();

    // Read directly by servers that choose their listening address from it.
    static bool v6_protocol_;
    static const int max_size_ipv6_addr;
};

} // namespace ip_format
} // namespace korvanta
