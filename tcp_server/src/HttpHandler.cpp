#include "tcp_server/HttpHandler.h"

#include <climits>
#include <utility>

#include "tcp_server/StreamLimits.h"

namespace korvanta {
namespace intercoms {
namespace http {

namespace {

HttpHandler& handlerOf(http_parser* parser) { return *static_cast<HttpHandler*>(parser->data); }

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
    if (dead_) {
        if (!bytes.empty()) {
            unrecognized_(Bytes(bytes));
        }
        return;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    // The parser stops after each complete request (see doMessageComplete), so the loop
    // hands on one request per turn and drops its bytes.
    while (execute(bytes.empty())) {
    }
    if (!dead_ && input_.size() > MAX_HTTP_REQUEST_BYTES) {
        fail();
    }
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
    if (error == HPE_OK && !parser_.upgrade) {
        return false; // every byte consumed, no request completed
    }
    http_parser_pause(&parser_, 0);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(parsed_));
    parsed_ = 0;
    // What follows an upgrade or CONNECT is another protocol, which this handler does not
    // speak: it is handed back like a parser error.
    dead_ = parser_.upgrade;
    if (std::shared_ptr<HttpMessage> message = std::move(completed_)) {
        message_(std::move(message));
    }
    if (dead_) {
        Bytes rest;
        rest.swap(input_);
        if (!rest.empty()) {
            unrecognized_(std::move(rest));
        }
        return false;
    }
    return true;
}

void HttpHandler::fail()
{
    dead_ = true;
    current_.reset();
    completed_.reset();
    Bytes all;
    all.swap(input_);
    parsed_ = 0;
    if (!all.empty()) {
        unrecognized_(std::move(all));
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
    if (!chunked && parser_.content_length != ULLONG_MAX &&
        parser_.content_length > MAX_HTTP_BODY_BYTES) {
        tooLarge_ = true;
        http_parser_pause(&parser_, 1);
    }
}

void HttpHandler::doBody(const char* at, std::size_t length)
{
    if (tooLarge_ || body_.size() + length > MAX_HTTP_BODY_BYTES) {
        tooLarge_ = true;
        http_parser_pause(&parser_, 1);
        return;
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
