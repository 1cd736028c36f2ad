#pragma once

#include <cstdint>

namespace bench {

// Both servers answer every request with this text.
constexpr const char* ANSWER_CONTENT_TYPE = "text/plain";
constexpr const char* ANSWER_BODY = "Hello";

/// Drives a server on 127.0.0.1 with `connections` keep-alive connections, spread over
/// `threads` client threads, each connection sending `requests` requests one after the
/// other (the next once the answer to the last is in). Returns the number of answers
/// received; a connection that fails stops early.
std::uint64_t driveHttpLoad(std::uint16_t port, int connections, int requests, int threads);

} // namespace bench
