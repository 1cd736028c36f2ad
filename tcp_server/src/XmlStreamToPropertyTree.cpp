#include "tcp_server/XmlStreamToPropertyTree.h"

#include <algorithm>

#include <settings_manager/SettingsNestingCheck.h>

#include "tcp_server/StreamLimits.h"

namespace korvanta {
namespace intercoms {
namespace xml {

namespace {

constexpr std::uint32_t COMMENT_OPEN = 0x3C212D2Du;  // "<!--"
constexpr std::uint32_t COMMENT_CLOSE = 0x002D2D3Eu; // "-->"
const char* const CLOSING_TAG_ERROR =
    "XML Closing Tag Validation Error: XML Stream Invalid. Resetting";

} // namespace

void XmlStreamToPropertyTree::slot(const Bytes& bytes) { parse(bytes); }

void XmlStreamToPropertyTree::reset()
{
    document_.clear();
    depth_ = 0;
    tags_.clear();
}

void XmlStreamToPropertyTree::parse(const Bytes& bytes)
{
    for (const std::uint8_t byte : bytes) {
        scan(static_cast<char>(byte));
    }
}

// Between two tags the scan text never holds a '<' followed by a '>': each such pair is
// handled and the scan text emptied when its '>' arrives. So only a '>' can complete a
// tag, the tag runs from the last '<', and nothing before that '<' needs keeping.
void XmlStreamToPropertyTree::scan(char c)
{
    document_.push_back(c);
    if (document_.size() > MAX_DOCUMENT_BYTES) {
        clearScan();
        refuse("XML Stream Invalid: document longer than " + std::to_string(MAX_DOCUMENT_BYTES) +
               " bytes. Resetting");
        return;
    }
    tail_ = (tail_ << 8) | static_cast<std::uint8_t>(c);
    tailLength_ = std::min<std::size_t>(tailLength_ + 1, 4);
    commentOpen_ = commentOpen_ || (tailLength_ == 4 && tail_ == COMMENT_OPEN);
    commentClose_ = commentClose_ || (tailLength_ >= 3 && (tail_ & 0xFFFFFFu) == COMMENT_CLOSE);
    if (commentOpen_) {
        // A comment stays in the document but is never read as a tag.
        if (commentClose_) {
            clearScan();
        }
        return;
    }
    if (c == '<') {
        scan_.assign(1, c);
        return;
    }
    if (scan_.empty()) {
        return;
    }
    scan_.push_back(c);
    if (c != '>') {
        return;
    }
    const std::size_t close = scan_.size() - 1;
    const char first = scan_[1];
    if ((first == '/' && scan_[close - 1] == '/') || first == '?' || first == '!') {
        clearScan();
        return;
    }
    if (first != '/') {
        openTag();
        clearScan();
        if (depth_ > utils::MAX_SETTINGS_NESTING_DEPTH) {
            refuse("XML Stream Invalid: " + utils::nestingErrorReason() + ". Resetting");
        }
        return;
    }
    const bool closed = closeTag();
    clearScan();
    if (!closed) {
        refuse(CLOSING_TAG_ERROR);
    } else if (depth_ == 0) {
        finishDocument();
    }
}

void XmlStreamToPropertyTree::clearScan()
{
    scan_.clear();
    tail_ = 0;
    tailLength_ = 0;
    commentOpen_ = false;
    commentClose_ = false;
}

void XmlStreamToPropertyTree::openTag()
{
    const std::size_t close = scan_.size() - 1;
    if (scan_.find("/>") < close) {
        return; // closes itself
    }
    const std::size_t end = std::min(scan_.find(' ', 1), close);
    tags_.push_back(scan_.substr(1, end - 1));
    ++depth_;
}

bool XmlStreamToPropertyTree::closeTag()
{
    const std::string name = scan_.substr(2, scan_.size() - 3);
    if (tags_.empty() || tags_.back() != name) {
        return false;
    }
    tags_.pop_back();
    --depth_;
    return true;
}

void XmlStreamToPropertyTree::finishDocument()
{
    std::string text;
    text.swap(document_);
    reset();
    produceDocument(text);
}

void XmlStreamToPropertyTree::refuse(const std::string& message)
{
    reset();
    reportError(message);
}

} // namespace xml
} // namespace intercoms
} // namespace korvanta
