#pragma once

// Runs a stream-to-tree framer over a fuzz input, as one block and in the
// pieces its first byte chooses: the documents it produces must not depend on
// how the network cut the stream.

#include "FuzzSplits.h"
#include "FuzzSupport.h"

#include <boost/property_tree/ptree.hpp>

#include <string>
#include <utility>
#include <vector>

namespace korvanta {
namespace fuzz {

struct FramerOutcome
{
    std::vector<boost::property_tree::ptree> documents;
    std::size_t errors = 0;
};

template <typename Framer>
FramerOutcome runFramer(const std::vector<std::vector<std::uint8_t>>& pieces)
{
    FramerOutcome outcome;
    Framer framer;
    framer.connect([&outcome](boost::property_tree::ptree tree) {
        outcome.documents.push_back(std::move(tree));
    });
    framer.connectError([&outcome](std::string message) {
        KORVANTA_FUZZ_CHECK(!message.empty());
        ++outcome.errors;
    });
    for (const auto& piece : pieces) {
        framer.slot(piece);
    }
    return outcome;
}

template <typename Framer>
void checkFramer(const std::uint8_t* data, std::size_t size)
{
    const SplitInput input = splitInput(data, size);
    const FramerOutcome whole = runFramer<Framer>({input.whole});
    const FramerOutcome split = runFramer<Framer>(input.pieces);
    KORVANTA_FUZZ_CHECK(whole.documents.size() == split.documents.size());
    for (std::size_t i = 0; i < whole.documents.size(); ++i) {
        KORVANTA_FUZZ_CHECK(whole.documents[i] == split.documents[i]);
    }
    KORVANTA_FUZZ_CHECK(whole.errors == split.errors);
}

} // namespace fuzz
} // namespace korvanta
