/*
 * Cuts a byte stream into JSON objects by counting braces and hands on the text of each one when
 * the depth returns to zero; text and depth outlast a call, so an object may span several blocks.
 */
#include "tcp_server/JsonStreamToPropertyTree.h"

#include "tcp_server/StreamLimits.h"

namespace korvanta {
namespace intercoms {
namespace json {

void JsonStreamToPropertyTree::slot(const Bytes& bytes) { parse(bytes); }

void JsonStreamToPropertyTree::reset()
{
    text_.clear();
    depth_ = 0;
}

void JsonStreamToPropertyTree::parse(const Bytes& bytes)
{
    for (const std::uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        if (c == '{') {
            ++depth_;
        } else if (c == '}') {
            if (depth_ == 0) {
                refuse("Encountered closing '}' without matching opening '{'. "
                       "Unable to determine start and end of JSON data.");
                continue;
            }
            // For {"a":{}} the depth goes 1, 2, 1, 0; the last brace is appended here because the
            // check below skips bytes at depth zero.
            if (--depth_ == 0) {
                text_.push_back(c);
                finishObject();
                continue;
            }
        }
        // Bytes between objects, such as line ends, are dropped.
        if (depth_ > 0) {
            text_.push_back(c);
            if (text_.size() > MAX_DOCUMENT_BYTES) {
                refuse("JSON Stream Invalid: object longer than " +
                       std::to_string(MAX_DOCUMENT_BYTES) + " bytes. Resetting");
            }
        }
    }
}

void JsonStreamToPropertyTree::finishObject()
{
    std::string text;
    // Emptied before the text is handed on, so that an exception from there leaves no finished
    // object behind.
    text.swap(text_);
    reset();
    produceDocument(text);
}

void JsonStreamToPropertyTree::refuse(const std::string& message)
{
    // Reset first: an error slot that throws must not leave half an object behind.
    reset();
    reportError(message);
}

} // namespace json
} // namespace intercoms
} // namespace korvanta
