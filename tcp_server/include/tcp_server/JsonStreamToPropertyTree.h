#pragma once

#include <string>

#include "tcp_server/StreamToPropertyTree.h"

namespace korvanta {
namespace intercoms {
namespace json {

/// Cuts a byte stream into top-level JSON objects by counting braces and produces each
/// object as a property tree.
///
/// Bytes outside braces are dropped, so an array of objects yields each object on its
/// own; braces inside strings count like any other. A stray closing brace, an object the
/// JSON reader rejects, one nested deeper than the settings store's limit or one longer
/// than `MAX_DOCUMENT_BYTES` is reported on the error signal and the framer starts afresh.
/// No lock: one thread at a time may call `slot` or `reset`.
class JsonStreamToPropertyTree : public StreamToPropertyTree
{
public:
    JsonStreamToPropertyTree() : StreamToPropertyTree(Format::Json) {}

    void slot(const Bytes& bytes);
    /// Drops the object being collected.
    void reset();

private:
    void parse(const Bytes& bytes);
    void finishObject();
    void refuse(const std::string& message);

    int depth_ = 0;
    std::string text_;
};

} // namespace json
} // namespace intercoms
} // namespace korvanta
