#pragma once

#include <cstddef>

namespace korvanta {
namespace intercoms {

/// Largest JSON or XML document, in bytes from its first to its last byte, that the
/// stream framers collect. A longer one is reported on the error signal and dropped, so
/// that a peer that never closes a document cannot grow the server's memory without end.
constexpr std::size_t MAX_DOCUMENT_BYTES = 8u * 1024u * 1024u;

/// Largest request body that `http::HttpHandler` accepts, whether announced by its
/// Content-Length or received in chunks.
constexpr std::size_t MAX_HTTP_BODY_BYTES = 8u * 1024u * 1024u;

/// Largest number of bytes that one incomplete request may hold in `http::HttpHandler`'s
/// input: the body limit plus room for the header section and the chunk framing.
constexpr std::size_t MAX_HTTP_REQUEST_BYTES = MAX_HTTP_BODY_BYTES + 1024u * 1024u;

} // namespace intercoms
} // namespace korvanta
