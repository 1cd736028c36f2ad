#pragma once

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace korvanta {
namespace ip_format {
namespace detail {

// The last address of a resolver's result list. A lookup that succeeds with
// no address at all is reported as "host not found": handing back a default
// address (0.0.0.0) would let a name that resolves to nothing pass as valid.
template <typename Results>
boost::asio::ip::address lastResolvedAddress(const Results& results, const std::string& host)
{
    boost::asio::ip::address address;
    bool found = false;
    for (const auto& entry : results) {
        address = entry.endpoint().address();
        found = true;
    }
    if (!found) {
        throw boost::system::system_error(boost::asio::error::host_not_found,
                                          "no address for host '" + host + "'");
    }
    return address;
}

} // namespace detail
} // namespace ip_format
} // namespace korvanta
