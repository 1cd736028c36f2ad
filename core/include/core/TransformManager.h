#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

#include "core/Pose.h"
#include "core/Signal.h"
#include "logging_manager/LoggedComponent.h"

namespace korvanta {

class SettingsManager;

/// Graph of named coordinate frames joined by time series of poses.
///
/// A connection between two frames holds one series per direction, the second
/// the inverse of the first under the same keys. The frames form a forest, so
/// the chain between two connected frames is unique; a transform is the product
/// of the poses found along that chain at the asked time. Every public
/// operation holds one recursive lock, so any thread may call any operation.
class TransformManager : public LoggedComponent
{
public:
    struct Vertex
    {
        std::wstring name;
    };

    struct Edge
    {
        /// Keyed by the time given to setTransform.
        std::map<double, Pose> poses;
    };

    struct TransformManagerOrigin
    {
        std::string text;
        Pose pose;
    };

    enum class TransformManagerResult : int {
        Success = 0,
        NoFrames = 1,
        NotFound = 2,
        OutOfRange = 3,
        // 4 is not used.
        ExceptionCaught = 5,
    };

    enum class InterpolationMethod : int {
        MostRecent = 0,
        Extrapolated = 1,
        Interpolated = 2,
    };

    /// Frame names that callers share; the manager gives them no meaning.
    static const std::wstring BODY_FRAME;
    static const std::wstring GLOBAL_FRAME;
    static const std::wstring SENSOR_FRAME;

    /// Settings layout of the stored connections.
    static const std::string TRANSFORMS_KEY;
    static const std::string TRANSFORM_KEY;
    static const std::string FROM_FRAME_NAME_KEY;
    static const std::string TO_FRAME_NAME_KEY;

    /// Poses older than this (in the callers' time units) than a newly added
    /// pose are dropped, as long as two poses remain.
    static constexpr double SERIES_WINDOW = 1e10;

    TransformManager();
    ~TransformManager() override;

    TransformManager(const TransformManager&) = delete;
    TransformManager& operator=(const TransformManager&) = delete;
    TransformManager(TransformManager&&) = delete;
    TransformManager& operator=(TransformManager&&) = delete;

    /// Adds the pose to the connection from -> to at the given time. A time of 0
    /// makes a static entry that keeps the pose's own stamp; any other time
    /// becomes the stamp. A connection between frames that are already joined
    /// through others is refused with a warning.
    void setTransform(const std::wstring& from, const std::wstring& to, const Pose& pose,
                      std::int64_t time);

    TransformManagerResult getTransform(const std::wstring& from, const std::wstring& to,
                                        std::int64_t time, InterpolationMethod method, Pose& out);
    /// The most recent transform.
    TransformManagerResult getTransform(const std::wstring& from, const std::wstring& to,
                                        Pose& out);

    bool indirectConnectionExists(const std::wstring& from, const std::wstring& to);
    bool hasFrame(const std::wstring& name);
    std::vector<std::wstring> getFrames();

    /// Removes the frame; its neighbours stay joined to the first of them by
    /// static connections holding their former most recent transforms. On
    /// failure the graph is left as it was and the exception signal fires.
    TransformManagerResult removeFrame(const std::wstring& name);
    TransformManagerResult updateFrameName(const std::wstring& oldName,
                                           const std::wstring& newName);

    void setOrigin(const std::wstring& name, const std::string& text, const Pose& pose);
    bool getOrigin(const std::wstring& name, std::string& text, Pose& pose);

    /// Replaces every frame, connection and origin by the static connections
    /// stored under "Transforms" at the settings' current node. Errors of the
    /// settings store and of the UTF-8 conversion leave the manager unchanged.
    TransformManagerResult loadTransforms(const SettingsManager& settings);
    /// Writes the most recent pose of every connection under "Transforms".
    TransformManagerResult storeTransforms(SettingsManager& settings, bool clear);

    kcl::Connection connectionException(const std::function<void(std::exception_ptr)>& slot);

private:
    using Graph = boost::adjacency_list<boost::setS, boost::vecS, boost::directedS, Vertex, Edge,
                                        boost::no_property, boost::listS>;
    using Series = std::map<double, Pose>;
    using FrameIndex = Graph::vertex_descriptor;

    TransformManagerResult getTransformFromPoseMap(const Series& series, std::int64_t time,
                                                   InterpolationMethod method, Pose& out);
    /// Positions and orientations blend by the ratio; the stamp by the exact
    /// fraction elapsed / span, in integers.
    Pose interpolateTransform(const Pose& before, const Pose& after, float ratio,
                              std::int64_t elapsed, std::int64_t span);
    void storeTransform(const std::wstring& from, const std::wstring& to, const Pose& pose,
                        SettingsManager& settings);

    // The algorithms work on a given graph so that removeFrame and
    // loadTransforms can build a new graph before replacing the current one.
    static bool findFrame(const Graph& graph, const std::wstring& name, FrameIndex& index);
    TransformManagerResult getTransformIn(const Graph& graph, const std::wstring& from,
                                          const std::wstring& to, std::int64_t time,
                                          InterpolationMethod method, Pose& out);
    bool indirectConnectionIn(const Graph& graph, const std::wstring& from, const std::wstring& to);
    void setTransformIn(Graph& graph, const std::wstring& from, const std::wstring& to,
                        const Pose& pose, std::int64_t time);

    /// Held by pointer so that a rebuilt graph replaces the old one in one
    /// step: Boost's own swap and assignment copy, and can fail half-way.
    std::unique_ptr<Graph> graph_;
    std::map<std::wstring, TransformManagerOrigin> origins_;
    std::recursive_mutex lock_;
    kcl::Signal<std::exception_ptr> exceptionSignal_;
};

} // namespace korvanta
