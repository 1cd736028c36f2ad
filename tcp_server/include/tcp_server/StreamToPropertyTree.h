#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include <core/Connection.h>
#include <core/Signal.h>

#include "tcp_server/Producer.h"

namespace korvanta {
namespace intercoms {

/// Base of the framers that cut a byte stream into documents of one text format and
/// produce each as a property tree: the error signal, and the reading of one whole
/// document. A document nested deeper than the settings store's limit is refused before
/// the reader sees it (the readers recurse per level). No lock: one thread at a time may
/// use a framer.
class StreamToPropertyTree : public kcl::Producer<boost::property_tree::ptree>
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using ErrorSlot = std::function<void(std::string)>;

    kcl::Connection connectError(const ErrorSlot& slot);
    /// Empties the error signal's slot list, then the output signal's.
    void disconnectAll();

protected:
    enum class Format { Json, Xml };

    explicit StreamToPropertyTree(Format format) : format_(format) {}

    /// Produces the document as a tree; a document nested too deeply or one the reader
    /// rejects is reported on the error signal instead.
    void produceDocument(const std::string& text);
    void reportError(const std::string& message) { error_(message); }

private:
    Format format_;
    kcl::Signal<std::string> error_;
};

} // namespace intercoms
} // namespace korvanta
