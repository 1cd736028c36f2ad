/*
 * Keeps named coordinate frames as vertices of a graph and answers what transform leads from one
 * to another at a given time. Each connection is two directed edges, one with the poses as given
 * and one with their inverses, each a series ordered by time. Setting a transform is refused if it
 * would close a loop, so two joined frames have one route between them; a lookup finds it by
 * breadth-first search and multiplies the poses along it. The helpers ending in In work on the
 * graph they are passed and leave locking to the caller.
 */
#include "core/TransformManager.h"

#include <algorithm>
#include <limits>

#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/visitors.hpp>

#include "TransformFrameNames.h"

namespace korvanta {

// These are ordinary names: the graph starts empty, and a frame exists only once a transform has
// named it.
const std::wstring TransformManager::BODY_FRAME = L"Body";
const std::wstring TransformManager::GLOBAL_FRAME = L"Global";
const std::wstring TransformManager::SENSOR_FRAME = L"Sensor";

// Storing and loading must agree on these keys; loading settings without this node gives an empty
// graph and still reports success.
const std::string TransformManager::TRANSFORMS_KEY = "Transforms";
const std::string TransformManager::TRANSFORM_KEY = "Transform";
const std::string TransformManager::FROM_FRAME_NAME_KEY = "fromFrameName";
const std::string TransformManager::TO_FRAME_NAME_KEY = "toFrameName";

namespace {

using Result = TransformManager::TransformManagerResult;
using Method = TransformManager::InterpolationMethod;

__extension__ typedef __int128 Wide;

/// Held within the 64-bit range.
std::int64_t saturated(Wide value)
{
    if (value > std::numeric_limits<std::int64_t>::max()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

/// before + (after - before) * elapsed / span, truncated toward zero and held
/// within the 64-bit range. Epoch stamps in nanoseconds need all 64 bits, so no
/// floating-point step may touch them.
std::int64_t interpolateStamp(std::int64_t before, std::int64_t after, std::int64_t elapsed,
                              std::int64_t span)
{
    if (span == 0) {
        return before;
    }
    // The difference is below 2^64 and elapsed at most 2^63 in magnitude, so the product stays
    // within signed 128 bits.
    const Wide product = (static_cast<Wide>(after) - before) * elapsed;
    const Wide quotient = product / span;
    const Wide remainder = product % span;
    Wide whole = static_cast<Wide>(before) + quotient;
    // The exact value is whole + remainder / span with |remainder / span| < 1.
    const bool fractionPositive = (remainder > 0) == (span > 0);
    // The sum can end one step too far from zero. From -10 to -7 at 1 of 2, whole is -9 while the
    // exact value is -8.5, so it moves to -8.
    if (remainder != 0) {
        if (fractionPositive && whole < 0) {
            ++whole;
        } else if (!fractionPositive && whole > 0) {
            --whole;
        }
    }
    return saturated(whole);
}

/// Elapsed time and span halved together until both fit 64 bits. Only poses
/// more than 2^63 apart need it, and the ratio of the two stays as it was.
void narrowTogether(Wide& elapsed, Wide& span)
{
    const Wide limit = std::numeric_limits<std::int64_t>::max();
    while (elapsed > limit || elapsed < -limit || span > limit || span < -limit) {
        elapsed /= 2;
        span /= 2;
    }
}

} // namespace

TransformManager::TransformManager()
    : LoggedComponent("TransformManager"), graph_(std::make_unique<Graph>())
{
}

TransformManager::~TransformManager() = default;

// A linear scan; index is written only on a match, so callers must test the result before using
// it.
bool TransformManager::findFrame(const Graph& graph, const std::wstring& name, FrameIndex& index)
{
    const FrameIndex count = boost::num_vertices(graph);
    for (FrameIndex i = 0; i < count; ++i) {
        if (graph[i].name == name) {
            index = i;
            return true;
        }
    }
    return false;
}

void TransformManager::setTransform(const std::wstring& from, const std::wstring& to,
                                    const Pose& pose, std::int64_t time)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    setTransformIn(*graph_, from, to, pose, time);
}

// The checks come before any change, so a refused transform leaves the graph as it was, without
// stray vertices.
void TransformManager::setTransformIn(Graph& graph, const std::wstring& from,
                                      const std::wstring& to, const Pose& pose, std::int64_t time)
{
    FrameIndex fromIndex = 0;
    FrameIndex toIndex = 0;
    const bool hasFrom = findFrame(graph, from, fromIndex);
    const bool hasTo = findFrame(graph, to, toIndex);

    // A second route would let two frames have two different transforms. With A-B and B-C held,
    // A-C is refused, while A-B again is an update, since a direct connection does not count as
    // indirect.
    if (indirectConnectionIn(graph, from, to)) {
        getLogger().warn(
            "Attempting to define transform between frames " + toLogText(from) + " and " +
            toLogText(to) +
            " which already have an indirect connection.This new inputted transform will be ignored.");
        return;
    }
    // A known frame paired with itself was refused above, as getTransformIn succeeds for equal
    // names; this catches an unknown one.
    if (!hasFrom && !hasTo && from == to) {
        // Two frames of one name could never be told apart again.
        getLogger().warn("Attempting to define transform from frame " + toLogText(from) +
                         " to itself. This new inputted transform will be ignored.");
        return;
    }

    if (!hasFrom) {
        fromIndex = boost::add_vertex(graph);
        graph[fromIndex].name = from;
    }
    if (!hasTo) {
        toIndex = boost::add_vertex(graph);
        graph[toIndex].name = to;
    }

    auto forward = boost::edge(fromIndex, toIndex, graph);
    auto backward = boost::edge(toIndex, fromIndex, graph);
    // The two edges are added together, so finding one means both exist.
    if (!forward.second) {
        forward = boost::add_edge(fromIndex, toIndex, Edge{}, graph);
        backward = boost::add_edge(toIndex, fromIndex, Edge{}, graph);
    }

    // Doubles hold every integer only up to 2^53, so larger times that round alike share one
    // entry, and the later write replaces the earlier.
    const double key = static_cast<double>(time);
    const auto store = [&](Series& series, const Pose& value) {
        Pose& entry = series[key];
        entry = value;
        // A time of 0 leaves the pose's own stamp in place.
        if (time != 0) {
            entry.setStamp(time);
        }
        // Entries older than the window before the new key go, but two stay, so that a pair
        // remains for interpolation.
        while (series.size() > 2 && key > series.begin()->first + SERIES_WINDOW) {
            series.erase(series.begin());
        }
    };
    store(graph[forward.first].poses, pose);
    // The inverse goes in under the same key, so both directions hold the same times.
    store(graph[backward.first].poses, pose.toInversePose());
}

TransformManager::TransformManagerResult
TransformManager::getTransform(const std::wstring& from, const std::wstring& to, std::int64_t time,
                               InterpolationMethod method, Pose& out)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return getTransformIn(*graph_, from, to, time, method, out);
}

TransformManager::TransformManagerResult
TransformManager::getTransform(const std::wstring& from, const std::wstring& to, Pose& out)
{
    return getTransform(from, to, 0, InterpolationMethod::MostRecent, out);
}

TransformManager::TransformManagerResult
TransformManager::getTransformIn(const Graph& graph, const std::wstring& from,
                                 const std::wstring& to, std::int64_t time,
                                 InterpolationMethod method, Pose& out)
{
    out = Pose();
    // Equal names succeed with the default pose before any lookup, even for a frame the graph does
    // not hold.
    if (from == to) {
        return Result::Success;
    }
    if (boost::num_vertices(graph) == 0) {
        return Result::NoFrames;
    }
    FrameIndex fromIndex = 0;
    FrameIndex toIndex = 0;
    if (!findFrame(graph, from, fromIndex) || !findFrame(graph, to, toIndex)) {
        return Result::NotFound;
    }

    std::vector<FrameIndex> predecessors(boost::num_vertices(graph));
    // Each vertex begins as its own predecessor; one the search does not reach stays so, which is
    // the test for no route below.
    for (FrameIndex i = 0; i < predecessors.size(); ++i) {
        predecessors[i] = i;
    }
    boost::breadth_first_search(
        graph, fromIndex,
        boost::visitor(boost::make_bfs_visitor(boost::record_predecessors(
            boost::make_iterator_property_map(predecessors.begin(),
                                              boost::get(boost::vertex_index, graph)),
            boost::on_tree_edge()))));
    if (predecessors[toIndex] == toIndex) {
        return Result::NotFound;
    }

    // The walk runs from the target back. For a route A, B, C it yields BC * AB, so a column
    // vector goes through AB first.
    Eigen::Matrix4f composed = Eigen::Matrix4f::Identity();
    // The result's stamp is the latest among the requested time and the poses used.
    std::int64_t stamp = time;
    for (FrameIndex current = toIndex; current != fromIndex; current = predecessors[current]) {
        const FrameIndex previous = predecessors[current];
        const auto edge = boost::edge(previous, current, graph);
        if (!edge.second) {
            getLogger().warn("No path available for " + toLogText(from) + " to " + toLogText(to) +
                             "_T_");
            return Result::NotFound;
        }
        Pose found;
        const Result result = getTransformFromPoseMap(graph[edge.first].poses, time, method, found);
        if (result != Result::Success) {
            // One edge without a usable pose fails the whole route, and out keeps the default
            // pose.
            return result;
        }
        composed = composed * found.toTransform();
        stamp = std::max(stamp, found.stamp());
    }
    out = Pose(Eigen::Affine3f(composed), stamp);
    return Result::Success;
}

TransformManager::TransformManagerResult
TransformManager::getTransformFromPoseMap(const Series& series, std::int64_t time,
                                          InterpolationMethod method, Pose& out)
{
    out = Pose();
    if (series.empty()) {
        return Result::NotFound;
    }
    // A lone pose under key 0 holds for any requested time. MostRecent takes the greatest key,
    // which need not be the last one stored.
    if (method == Method::MostRecent || (series.size() == 1 && series.begin()->first == 0.0)) {
        out = series.rbegin()->second;
        return Result::Success;
    }

    const double x = static_cast<double>(time);
    const auto exact = series.find(x);
    if (exact != series.end()) {
        out = exact->second;
        return Result::Success;
    }
    if (x < series.begin()->first) {
        return Result::OutOfRange;
    }
    // Past the last key, the last two poses serve as the pair, which makes the ratio exceed 1.
    auto after = series.upper_bound(x);
    if (after == series.end()) {
        after = std::prev(series.end());
    }
    // The last pose is handed out along with the failure, though getTransformIn drops it.
    if (x > after->first + SERIES_WINDOW) {
        out = after->second;
        return Result::OutOfRange;
    }
    if (after == series.begin()) {
        // A single timed pose has nothing to interpolate or extrapolate with.
        return Result::OutOfRange;
    }
    const auto before = std::prev(after);

    // The keys are 64-bit times stored as doubles: truncated in 128 bits, a
    // time near the top of the range (which comes back as 2^63) and the
    // difference of two keys far apart stay exact.
    const auto beforeKey = static_cast<Wide>(before->first);
    const auto afterKey = static_cast<Wide>(after->first);
    {
        auto stream = getLogger().traceStream();
        stream << "Searching for pose with time " << time;
    }
    {
        auto stream = getLogger().traceStream();
        stream << "Pose before                  " << saturated(beforeKey);
    }
    {
        auto stream = getLogger().traceStream();
        stream << "Pose after                   " << saturated(afterKey);
    }

    // With keys 100 and 200, time 150 gives 0.5. Time 250, if the window allows it, gives 1.5,
    // which Interpolated refuses.
    const double ratio =
        (x - static_cast<double>(beforeKey)) / static_cast<double>(afterKey - beforeKey);
    if (method == Method::Interpolated && ratio > 1.0) {
        getLogger().warn(
            "Transform time out of range using Interpolated.  Likely sensor data has come in before "
            "INS data. Using extrapolated or MostRecent may be better");
        return Result::OutOfRange;
    }
    Wide elapsed = static_cast<Wide>(time) - beforeKey;
    Wide span = afterKey - beforeKey;
    narrowTogether(elapsed, span);
    out = interpolateTransform(before->second, after->second, static_cast<float>(ratio),
                               static_cast<std::int64_t>(elapsed), static_cast<std::int64_t>(span));
    return Result::Success;
}

Pose TransformManager::interpolateTransform(const Pose& before, const Pose& after, float ratio,
                                            std::int64_t elapsed, std::int64_t span)
{
    // A ratio above 1 carries the line onward: from 2 to 4 at 1.5 gives 5.
    const Eigen::Vector3f position = before.position() * (1.0f - ratio) + after.position() * ratio;
    const Eigen::Quaternionf orientation = before.orientation().slerp(ratio, after.orientation());
    return Pose(position, orientation,
                interpolateStamp(before.stamp(), after.stamp(), elapsed, span));
}

bool TransformManager::indirectConnectionExists(const std::wstring& from, const std::wstring& to)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return indirectConnectionIn(*graph_, from, to);
}

// A direct edge gives false, even though the frames are connected; a known frame paired with
// itself gives true. MostRecent keeps time out of the question, so any route counts.
bool TransformManager::indirectConnectionIn(const Graph& graph, const std::wstring& from,
                                            const std::wstring& to)
{
    FrameIndex fromIndex = 0;
    FrameIndex toIndex = 0;
    if (!findFrame(graph, from, fromIndex) || !findFrame(graph, to, toIndex)) {
        return false;
    }
    if (boost::edge(fromIndex, toIndex, graph).second) {
        return false;
    }
    Pose ignored;
    return getTransformIn(graph, from, to, 0, Method::MostRecent, ignored) == Result::Success;
}

// removeFrame raises this signal while it holds the lock, with the exception it caught.
kcl::Connection
TransformManager::connectionException(const std::function<void(std::exception_ptr)>& slot)
{
    return exceptionSignal_.connect(slot);
}

} // namespace korvanta
