#include "tcp_server/HttpHandler.h"

#include <climits>
#include <utility>

#include "tcp_server/StreamLimits.h"

namespace korvanta {
namespace intercoms {
namespace http {

namespace {

HttpHandler& handlerOf(http_parser* parser) { return *static_cast<HttpHandler*>(parser->data); }

// Input capacity kept between requests; more is given back once the input is empty.
constexpr std::size_t KEPT_INPUT_CAPACITY = 64 * 1024;

} // namespace

HttpHandler::HttpHandler()
{
    http_parser_settings_init(&settings_);
    settings_.on_message_begin = &HttpHandler::onMessageBegin;
    settings_.on_url = &HttpHandler::onUrl;
    settings_.on_status = &HttpHandler::onStatus;
    settings_.on_header_field = &HttpHandler::onHeaderField;
    settings_.on_header_value = &HttpHandler::onHeaderValue;
    settings_.on_headers_complete = &HttpHandler::onHeadersComplete;
    settings_.on_body = &HttpHandler::onBody;
    settings_.on_message_complete = &HttpHandler::onMessageComplete;
    settings_.on_chunk_header = &HttpHandler::onChunkHeader;
    settings_.on_chunk_complete = &HttpHandler::onChunkComplete;
    http_parser_init(&parser_, HTTP_REQUEST);
    parser_.data = this;
}

HttpHandler::~HttpHandler() = default;

kcl::Connection HttpHandler::connectMessage(const MessageSlot& slot)
{
    return message_.connect(slot);
}

kcl::Connection HttpHandler::connectUnrecognized(const UnrecognizedSlot& slot)
{
    return unrecognized_.connect(slot);
}

void HttpHandler::parse(const Bytes& bytes)
{
    dropConsumed(); // left behind when a slot's exception ended the last call
    if (dead_) {
        // What a throwing message slot kept from being handed back comes first.
        Bytes rest = takeRest();
        rest.insert(rest.end(), bytes.begin(), bytes.end());
        if (!rest.empty()) {
            unrecognized_(std::move(rest));
        }
        return;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    // The parser stops after each complete request (see doMessageComplete), so the loop
    // hands on one request per turn; the bytes of handed-on requests are dropped once,
    // afterwards, so that a block of many requests costs no more than their bytes.
    while (execute(bytes.empty())) {
    }
    if (!dead_ && input_.size() - start_ + bodyMoved_ > MAX_HTTP_REQUEST_BYTES) {
        fail();
    }
    if (!dead_) {
        moveBodyOut();
    }
    dropConsumed();
}

bool HttpHandler::execute(bool endOfStream)
{
    const std::size_t available = input_.size() - parsed_;
    if (available == 0 && !endOfStream) {
        return false;
    }
    const char* data = reinterpret_cast<const char*>(input_.data()) + parsed_;
    parsed_ += http_parser_execute(&parser_, &settings_, data, available);
    const http_errno error = HTTP_PARSER_ERRNO(&parser_);
    if (tooLarge_ || (error != HPE_OK && error != HPE_PAUSED)) {
        fail();
        return false;
    }
    std::shared_ptr<HttpMessage> message = std::move(completed_);
    if (!message) {
        // Every byte taken and the request not complete yet. The upgrade flag may be set
        // already (the parser sets it with the headers, before a body): it counts only
        // once its request is complete, or the split of the stream would decide where
        // the other protocol begins.
        return false;
    }
    http_parser_pause(&parser_, 0);
    start_ = parsed_;
    bodyStart_ = NO_BODY;
    bodyMoved_ = 0;
    // What follows a complete upgrade or CONNECT request is another protocol, which this
    // handler does not speak: it is handed back like a parser error.
    dead_ = parser_.upgrade != 0;
    message_(std::move(message));
    if (dead_) {
        Bytes rest = takeRest();
        if (!rest.empty()) {
            unrecognized_(std::move(rest));
        }
        return false;
    }
    return true;
}

HttpHandler::Bytes HttpHandler::takeRest()
{
    Bytes rest;
    if (bodyMoved_ > 0) {
        // The body's bytes that left the input come back in their place.
        const auto bodyAt = input_.begin() + static_cast<std::ptrdiff_t>(bodyStart_);
        rest.reserve(input_.size() - start_ + bodyMoved_);
        rest.insert(rest.end(), input_.begin() + static_cast<std::ptrdiff_t>(start_), bodyAt);
        rest.insert(rest.end(), body_.begin(),
                    body_.begin() + static_cast<std::ptrdiff_t>(bodyMoved_));
        rest.insert(rest.end(), bodyAt, input_.end());
    } else {
        rest.assign(input_.begin() + static_cast<std::ptrdiff_t>(start_), input_.end());
    }
    Bytes().swap(input_);
    start_ = 0;
    parsed_ = 0;
    bodyStart_ = NO_BODY;
    bodyMoved_ = 0;
    return rest;
}

void HttpHandler::moveBodyOut()
{
    // Every byte the parser took since the body began is a body byte (a Content-Length
    // body is one run) and went into `body_`: it need not be kept twice.
    if (bodyStart_ == NO_BODY || parsed_ <= bodyStart_) {
        return;
    }
    input_.erase(input_.begin() + static_cast<std::ptrdiff_t>(bodyStart_),
                 input_.begin() + static_cast<std::ptrdiff_t>(parsed_));
    bodyMoved_ += parsed_ - bodyStart_;
    parsed_ = bodyStart_;
}

void HttpHandler::dropConsumed()
{
    if (start_ > 0) {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(start_));
        parsed_ -= start_;
        // A body already begun belongs to the request after `start_`: its place moves with
        // the input, or the rest would be gathered from a stale place.
        if (bodyStart_ != NO_BODY) {
            bodyStart_ -= start_;
        }
        start_ = 0;
    }
    // A large block is not kept reserved for the rest of a long connection.
    if (input_.empty() && input_.capacity() > KEPT_INPUT_CAPACITY) {
        Bytes().swap(input_);
    }
}

void HttpHandler::fail()
{
    dead_ = true;
    current_.reset();
    completed_.reset();
    Bytes rest = takeRest();
    if (!rest.empty()) {
        unrecognized_(std::move(rest));
    }
}

int HttpHandler::onMessageBegin(http_parser* parser)
{
    handlerOf(parser).doMessageBegin();
    return 0;
}

int HttpHandler::onUrl(http_parser* parser, const char* at, std::size_t length)
{
    handlerOf(parser).doUrl(at, length);
    return 0;
}

int HttpHandler::onStatus(http_parser* parser, const char* at, std::size_t length)
{
    handlerOf(parser).doStatus(at, length);
    return 0;
}

int HttpHandler::onHeaderField(http_parser* parser, const char* at, std::size_t length)
{
    handlerOf(parser).doHeaderField(at, length);
    return 0;
}

int HttpHandler::onHeaderValue(http_parser* parser, const char* at, std::size_t length)
{
    handlerOf(parser).doHeaderValue(at, length);
    return 0;
}

int HttpHandler::onHeadersComplete(http_parser* parser)
{
    handlerOf(parser).doHeadersComplete();
    return 0;
}

int HttpHandler::onBody(http_parser* parser, const char* at, std::size_t length)
{
    handlerOf(parser).doBody(at, length);
    return 0;
}

int HttpHandler::onMessageComplete(http_parser* parser)
{
    handlerOf(parser).doMessageComplete();
    return 0;
}

int HttpHandler::onChunkHeader(http_parser*) { return 0; }

int HttpHandler::onChunkComplete(http_parser*) { return 0; }

void HttpHandler::doMessageBegin()
{
    current_ = std::make_shared<HttpMessage>();
    url_.clear();
    status_.clear();
    field_.clear();
    value_.clear();
    body_.clear();
    valueSeen_ = false;
}

void HttpHandler::doUrl(const char* at, std::size_t length) { url_.append(at, length); }

void HttpHandler::doStatus(const char* at, std::size_t length) { status_.append(at, length); }

void HttpHandler::doHeaderField(const char* at, std::size_t length)
{
    if (valueSeen_) {
        storeHeader();
    }
    field_.append(at, length);
}

void HttpHandler::doHeaderValue(const char* at, std::size_t length)
{
    value_.append(at, length);
    valueSeen_ = true;
}

void HttpHandler::doHeadersComplete()
{
    if (valueSeen_ || !field_.empty()) {
        storeHeader();
    }
    const bool chunked = (parser_.flags & F_CHUNKED) != 0;
    if (!chunked && parser_.content_length != ULLONG_MAX) {
        if (parser_.content_length > MAX_HTTP_BODY_BYTES) {
            tooLarge_ = true;
            http_parser_pause(&parser_, 1);
        } else {
            // Taken once: grown by doubling, the room would reach twice the body.
            body_.reserve(static_cast<std::size_t>(parser_.content_length));
        }
    }
}

void HttpHandler::doBody(const char* at, std::size_t length)
{
    if (tooLarge_ || body_.size() + length > MAX_HTTP_BODY_BYTES) {
        tooLarge_ = true;
        http_parser_pause(&parser_, 1);
        return;
    }
    if (bodyStart_ == NO_BODY && (parser_.flags & F_CHUNKED) == 0) {
        bodyStart_ =
            static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(at) - input_.data());
    }
    body_.append(at, length);
}

void HttpHandler::doMessageComplete()
{
    if (!current_ || tooLarge_) {
        return;
    }
    current_->method = http_method_str(static_cast<http_method>(parser_.method));
    current_->url = std::move(url_);
    current_->status = std::move(status_);
    current_->body = std::move(body_);
    url_.clear();
    status_.clear();
    body_.clear();
    completed_ = std::move(current_);
    current_.reset();
    // Stops the parser right behind this request, so that its bytes can be dropped.
    http_parser_pause(&parser_, 1);
}

void HttpHandler::storeHeader()
{
    if (current_) {
        current_->headers[field_] = value_;
    }
    field_.clear();
    value_.clear();
    valueSeen_ = false;
}

} // namespace http
} // namespace intercoms
} // namespace korvanta
