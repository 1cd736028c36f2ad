#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "tcp_server/StreamToPropertyTree.h"

namespace korvanta {
namespace intercoms {
namespace xml {

/// Cuts a byte stream into XML documents by following their tags and produces each
/// document, once its root element closes, as a property tree (white space trimmed).
///
/// Declarations, processing instructions, document types and comments are skipped; a
/// self-closing root is not a document of its own (its bytes are read with the next
/// one). A tag name runs up to the first space or '>', so a name followed by a tab or a
/// line end keeps that character. A closing tag that does not close the innermost open
/// element, a document the XML reader rejects, one nested deeper than the settings
/// store's limit or one longer than `MAX_DOCUMENT_BYTES` is reported on the error signal
/// and the framer starts afresh. The work per byte is constant, comments included.
/// No lock: one thread at a time may call `slot` or `reset`.
class XmlStreamToPropertyTree : public StreamToPropertyTree
{
public:
    XmlStreamToPropertyTree() : StreamToPropertyTree(Format::Xml) {}

    void slot(const Bytes& bytes);
    /// Drops the document being collected and its open elements.
    void reset();

private:
    void parse(const Bytes& bytes);
    void scan(char c);
    void clearScan();
    // The tag is the whole scan text, from its '<' to its '>'.
    void openTag();
    bool closeTag();
    void finishDocument();
    void refuse(const std::string& message);

    std::string document_;
    // The bytes from the last '<' since the scan text was last emptied; bytes before that
    // '<' can no longer be part of a tag.
    std::string scan_;
    // Whether the scan text holds "<!--" and "-->"; `tail_` keeps its last four bytes (the
    // newest lowest) and `tailLength_` how many of them belong to the scan text.
    bool commentOpen_ = false;
    bool commentClose_ = false;
    std::uint32_t tail_ = 0;
    std::size_t tailLength_ = 0;
    std::size_t depth_ = 0;
    std::deque<std::string> tags_;
};

} // namespace xml
} // namespace intercoms
} // namespace korvanta
