#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <http_parser.h>

#include <core/Connection.h>
#include <core/Signal.h>

#include "tcp_server/HttpMessage.h"

namespace korvanta {
namespace intercoms {
namespace http {

/// Frames a stream of HTTP/1.x request bytes, split anyhow across `parse` calls, into one
/// `HttpMessage` per complete request, reported in order on the message signal.
///
/// Bytes that are no acceptable request are handed back on the unrecognized signal, so
/// the caller can pass them to another consumer or close the connection: every byte
/// received after the last complete request, once. Unacceptable are whatever the parser
/// rejects (including a header section above its limit), a body above
/// `MAX_HTTP_BODY_BYTES`, a request holding more than `MAX_HTTP_REQUEST_BYTES`, and any
/// byte after a complete request that asks for a protocol upgrade or CONNECT (a body it
/// announces belongs to the request). After that the handler is dead: each later `parse`
/// hands back exactly its own bytes, after any that a throwing message slot held back.
///
/// Bytes of complete requests are dropped by the end of each `parse`, so the handler's
/// memory stays bounded over a long connection, and a block of many requests costs time in
/// proportion to its size. A body announced by its Content-Length is kept once while it
/// arrives: its received bytes leave the input as they go into the body, whose room is
/// taken once for the announced size. `parse` with an empty vector tells that the stream ended: in
/// the middle of a request that is an error. No lock: one thread at a time may call `parse`; both
/// signals fire on that thread, and an exception from a slot leaves `parse`.
class HttpHandler
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using MessageSlot = std::function<void(std::shared_ptr<HttpMessage>)>;
    using UnrecognizedSlot = std::function<void(Bytes)>;

    HttpHandler();
    HttpHandler(const HttpHandler&) = delete;
    HttpHandler& operator=(const HttpHandler&) = delete;
    virtual ~HttpHandler();

    void parse(const Bytes& bytes);

    kcl::Connection connectMessage(const MessageSlot& slot);
    kcl::Connection connectUnrecognized(const UnrecognizedSlot& slot);

private:
    static int onMessageBegin(http_parser* parser);
    static int onUrl(http_parser* parser, const char* at, std::size_t length);
    static int onStatus(http_parser* parser, const char* at, std::size_t length);
    static int onHeaderField(http_parser* parser, const char* at, std::size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, std::size_t length);
    static int onHeadersComplete(http_parser* parser);
    static int onBody(http_parser* parser, const char* at, std::size_t length);
    static int onMessageComplete(http_parser* parser);
    static int onChunkHeader(http_parser* parser);
    static int onChunkComplete(http_parser* parser);

    void doMessageBegin();
    void doUrl(const char* at, std::size_t length);
    void doStatus(const char* at, std::size_t length);
    void doHeaderField(const char* at, std::size_t length);
    void doHeaderValue(const char* at, std::size_t length);
    void doHeadersComplete();
    void doBody(const char* at, std::size_t length);
    void doMessageComplete();

    void storeHeader();
    bool execute(bool endOfStream);
    Bytes takeRest();
    void dropConsumed();
    void moveBodyOut();
    void fail();

    std::shared_ptr<HttpMessage> current_;
    std::string url_;
    std::string status_;
    std::string field_;
    std::string value_;
    std::string body_;
    // Set by the value callback, which the parser also calls for an empty value: the next
    // name then starts a new header instead of continuing the last one.
    bool valueSeen_ = false;
    bool tooLarge_ = false;
    bool dead_ = false;
    // A request completes inside the parser, which is C code: the message waits here and
    // is emitted once the parser has returned, so that a slot's exception never crosses it.
    std::shared_ptr<HttpMessage> completed_;
    kcl::Signal<Bytes> unrecognized_;
    kcl::Signal<std::shared_ptr<HttpMessage>> message_;
    // Received bytes from `start_` on follow the last complete request; the parser has
    // consumed them up to `parsed_`. Both count from the front of the input.
    Bytes input_;
    std::size_t start_ = 0;
    std::size_t parsed_ = 0;
    // Where the current request's body begins in the input (npos: not yet, or chunked),
    // and how many of its bytes have left the input for `body_` already.
    std::size_t bodyStart_ = NO_BODY;
    std::size_t bodyMoved_ = 0;
    static constexpr std::size_t NO_BODY = static_cast<std::size_t>(-1);
    http_parser parser_;
    http_parser_settings settings_;
};

} // namespace http
} // namespace intercoms
} // namespace korvanta
