/*
 * Builds a known run of encoded frames and checks decoded results against it. Each add encodes one
 * message, plain or encrypted, and records the source object and where it is kept, so frame i and
 * content[i] always describe the same message. The check looks up the sent object for each result
 * by identity rather than position, then leaves the field-by-field comparison to the shared expect
 * helpers.
 */
#pragma once

#include "StreamTestSupport.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stream_test {

// A sequence of frames from the simulated server's encoder, with what each
// must decode to.
struct FrameSequence
{
    std::vector<std::string> frames; // separator + payload each
    std::vector<tavrix_sim::SimCloud> clouds;
    std::vector<tavrix_sim::SimTrackableList> lists;
    // Which entry of clouds or lists frame i carries.
    std::vector<std::pair<bool, std::size_t>> content;

    // An empty key gives a plain frame. A sequence may mix plain and encrypted frames, since the
    // key is chosen per call.
    void addCloud(const tavrix_sim::SimCloud& cloud, const std::optional<tavrix_sim::SimToken>& key)
    {
        const auto message = tavrix_sim::FrameEncoder::cloudMessage(cloud);
        frames.push_back(key ? encoder.encryptedFrame(message, *key) : encoder.plainFrame(message));
        // The index is read before the push below, so the first cloud gets 0; swapping the two
        // lines would leave each entry one too high.
        content.emplace_back(true, clouds.size());
        clouds.push_back(cloud);
    }
    void addList(const tavrix_sim::SimTrackableList& list,
                 const std::optional<tavrix_sim::SimToken>& key)
    {
        const auto message = tavrix_sim::FrameEncoder::trackableMessage(list);
        frames.push_back(key ? encoder.encryptedFrame(message, *key) : encoder.plainFrame(message));
        content.emplace_back(false, lists.size());
        lists.push_back(list);
    }

    std::string joined() const
    {
        std::string all;
        for (const auto& frame : frames) {
            all += frame;
        }
        return all;
    }

    tavrix_sim::FrameEncoder encoder{6};
};

// Checks that results hold exactly the frames [first, last) of sequence, in
// any order (tasks finish in any order).
inline void expectFrames(tavrix_pipeline::VariantList& results, const FrameSequence& sequence,
                         std::size_t first, std::size_t last)
{
    // Both maps point into sequence, which must not grow while this runs.
    std::map<std::pair<std::string, std::int64_t>, const tavrix_sim::SimCloud*> clouds;
    std::map<std::int64_t, const tavrix_sim::SimTrackableList*> lists;
    for (std::size_t i = first; i < last; ++i) {
        const auto& which = sequence.content[i];
        if (which.first) {
            const auto& cloud = sequence.clouds[which.second];
            // Sensor and sequence must be unique within the range: a repeated pair overwrites the
            // entry, and the second result then fails as unexpected.
            clouds[{cloud.sensorId, cloud.sequence}] = &cloud;
        } else {
            lists[sequence.lists[which.second].timestamp] = &sequence.lists[which.second];
        }
    }
    // Equal counts, plus erasing each match below, prove that nothing is missing and nothing came
    // twice.
    ASSERT_EQ(results.size(), last - first);
    for (const auto& result : results) {
        if (result->kind == 1) {
            const auto& cloud = static_cast<tavrix_pipeline::CloudVariant&>(*result).cloud;
            const auto key = std::make_pair(cloud.header().get<korvanta::kcl::SensorID>().value,
                                            cloud.header().get<korvanta::kcl::Sequence>().value);
            auto found = clouds.find(key);
            ASSERT_NE(found, clouds.end()) << "unexpected cloud " << key.first << " " << key.second;
            expectCloud(cloud, *found->second);
            clouds.erase(found);
        } else {
            ASSERT_EQ(result->kind, 2);
            const auto& set = static_cast<tavrix_pipeline::TrackableVariant&>(*result).trackables;
            auto found = lists.find(set.timestamp());
            ASSERT_NE(found, lists.end()) << "unexpected list " << set.timestamp();
            expectTrackables(set, *found->second);
            lists.erase(found);
        }
    }
}

} // namespace stream_test
