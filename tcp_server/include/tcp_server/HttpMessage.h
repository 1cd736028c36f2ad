#pragma once

#include <map>
#include <string>

namespace korvanta {
namespace intercoms {
namespace http {

/// One complete HTTP/1.x request as framed by `HttpHandler`.
struct HttpMessage
{
    /// The method's name, e.g. "GET".
    std::string method;
    /// The request target exactly as received.
    std::string url;
    /// Always empty for requests.
    std::string status;
    /// Header names as received (case kept, ordered byte-wise); a repeated name keeps its
    /// last value, a header without a value is kept with an empty one.
    std::map<std::string, std::string> headers;
    /// The body; a chunked body arrives de-chunked.
    std::string body;
};

} // namespace http
} // namespace intercoms
} // namespace korvanta
