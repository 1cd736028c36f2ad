// Frame editing and origin records of the transform graph.

#include "core/TransformManager.h"

#include <boost/range/iterator_range.hpp>

namespace korvanta {

namespace {

using Result = TransformManager::TransformManagerResult;
using Method = TransformManager::InterpolationMethod;

/// The graph without one frame and its connections; the other frames keep
/// their order and every other connection its whole series.
template <typename Graph>
void copyWithoutFrame(const Graph& source, typename Graph::vertex_descriptor removed, Graph& copy)
{
    using Index = typename Graph::vertex_descriptor;
    const Index count = boost::num_vertices(source);
    // Indexes above the removed one move down: with 1 removed from 0 to 3, the frames 0, 2 and 3
    // become 0, 1 and 2.
    const auto shifted = [removed](Index index) { return index > removed ? index - 1 : index; };
    for (Index i = 0; i < count; ++i) {
        if (i != removed) {
            const Index added = boost::add_vertex(copy);
            copy[added].name = source[i].name;
        }
    }
    // Edges wait for a second pass, as one may lead to a vertex of higher index. Each direction is
    // its own edge and is copied on its own.
    for (Index i = 0; i < count; ++i) {
        if (i == removed) {
            continue;
        }
        for (const auto& edge : boost::make_iterator_range(boost::out_edges(i, source))) {
            const Index target = boost::target(edge, source);
            if (target != removed) {
                boost::add_edge(shifted(i), shifted(target), source[edge], copy);
            }
        }
    }
}

} // namespace

bool TransformManager::hasFrame(const std::wstring& name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    FrameIndex ignored = 0;
    return findFrame(*graph_, name, ignored);
}

// Frames come in the order they were first added, which removeFrame preserves.
std::vector<std::wstring> TransformManager::getFrames()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<std::wstring> frames;
    frames.reserve(boost::num_vertices(*graph_));
    for (FrameIndex i = 0; i < boost::num_vertices(*graph_); ++i) {
        frames.push_back((*graph_)[i].name);
    }
    return frames;
}

// Builds the reduced graph aside and swaps it in at the end, so an exception leaves the held graph
// whole. If a hub joined A, B and C, in that order, the result joins A-B and A-C. Origin records
// are not touched.
TransformManager::TransformManagerResult TransformManager::removeFrame(const std::wstring& name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
        const Graph& current = *graph_;
        FrameIndex removed = 0;
        if (!findFrame(current, name, removed)) {
            return Result::NotFound;
        }

        // Every neighbour but the first is rejoined to the first by the
        // transform it has now, read before anything changes.
        bool haveAnchor = false;
        std::wstring anchor;
        std::vector<std::pair<std::wstring, Pose>> rejoined;
        for (FrameIndex i = 0; i < boost::num_vertices(current); ++i) {
            // Connections exist in both directions, so testing one is enough.
            if (i == removed || !boost::edge(i, removed, current).second) {
                continue;
            }
            if (!haveAnchor) {
                haveAnchor = true;
                anchor = current[i].name;
                continue;
            }
            Pose pose;
            // This route runs through the frame being removed, so it can only be read from
            // current.
            getTransformIn(current, anchor, current[i].name, 0, Method::MostRecent, pose);
            rejoined.emplace_back(current[i].name, pose);
        }

        auto working = std::make_unique<Graph>();
        copyWithoutFrame(current, removed, *working);
        for (const auto& [frame, pose] : rejoined) {
            // The neighbours were joined only through the removed frame, so none of these is
            // refused as an indirect connection. Stored under time 0 as the sole entry, each holds
            // for any requested time and keeps its own stamp.
            setTransformIn(*working, anchor, frame, pose, 0);
        }
        // The reference current is no longer valid after this.
        graph_ = std::move(working);
        return Result::Success;
    } catch (const std::exception& e) {
        getLogger().warn(std::string("Exception caught in TransformManager::removeFrame:") +
                         e.what());
        // Slots get the exception itself; the caller sees only the result code.
        exceptionSignal_(std::current_exception());
        return Result::ExceptionCaught;
    }
}

// Only the label changes: index, connections and their series stay.
TransformManager::TransformManagerResult
TransformManager::updateFrameName(const std::wstring& oldName, const std::wstring& newName)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    FrameIndex index = 0;
    if (!findFrame(*graph_, oldName, index)) {
        return Result::NotFound;
    }
    (*graph_)[index].name = newName;
    return Result::Success;
}

// Replaces an earlier record of that name. The name need not belong to a frame in the graph.
void TransformManager::setOrigin(const std::wstring& name, const std::string& text,
                                 const Pose& pose)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    origins_[name] = TransformManagerOrigin{text, pose};
}

// When there is no record, text and pose are left as the caller had them.
bool TransformManager::getOrigin(const std::wstring& name, std::string& text, Pose& pose)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = origins_.find(name);
    if (it == origins_.end()) {
        return false;
    }
    text = it->second.text;
    pose = it->second.pose;
    return true;
}

} // namespace korvanta
