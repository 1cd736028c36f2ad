// Load and store of the transform graph in a settings tree.

#include "core/TransformManager.h"

#include "TransformFrameNames.h"
#include "settings_manager/SettingsManager.h"

namespace korvanta {

void TransformManager::storeTransform(const std::wstring& from, const std::wstring& to,
                                      const Pose& pose, SettingsManager& settings)
{
    settings.set<std::string>(FROM_FRAME_NAME_KEY, frameNameToUtf8(from));
    settings.set<std::string>(TO_FRAME_NAME_KEY, frameNameToUtf8(to));
    setPose(settings, pose);
}

TransformManager::TransformManagerResult
TransformManager::storeTransforms(SettingsManager& settings, bool clear)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Graph& graph = *graph_;
    const FrameIndex count = boost::num_vertices(graph);
    if (count == 0) {
        return TransformManagerResult::NotFound;
    }
    if (clear) {
        settings.deletePath(TRANSFORMS_KEY);
    }
    settings.pathPush(TRANSFORMS_KEY);
    int written = 0;
    // Each connection once, from the later frame to the earlier one.
    for (FrameIndex later = 0; later < count; ++later) {
        for (FrameIndex earlier = 0; earlier < later; ++earlier) {
            if (!boost::edge(later, earlier, graph).second) {
                continue;
            }
            Pose pose;
            if (getTransformIn(graph, graph[later].name, graph[earlier].name, 0,
                               InterpolationMethod::MostRecent,
                               pose) != TransformManagerResult::Success) {
                continue;
            }
            settings.pathPush(TRANSFORM_KEY, written, nullptr);
            storeTransform(graph[later].name, graph[earlier].name, pose, settings);
            settings.pathPop();
            ++written;
        }
    }
    settings.pathPop();
    return TransformManagerResult::Success;
}

TransformManager::TransformManagerResult
TransformManager::loadTransforms(const SettingsManager& settings)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A copy of the settings starts at the caller's current node and leaves the
    // caller's cursor alone. Its relative operations still reach the caller's
    // tree, so it only descends into nodes that exist.
    SettingsManager reader(settings);
    auto loaded = std::make_unique<Graph>();
    if (reader.exists(TRANSFORMS_KEY)) {
        reader.pathPush(TRANSFORMS_KEY);
        const int count = reader.getChildCount(TRANSFORM_KEY);
        for (int i = 0; i < count; ++i) {
            reader.pathPush(TRANSFORM_KEY, i, nullptr);
            const Pose pose = getPose(reader);
            const std::string fromText = reader.get<std::string>(FROM_FRAME_NAME_KEY);
            const std::string toText = reader.get<std::string>(TO_FRAME_NAME_KEY);
            setTransformIn(*loaded, frameNameFromUtf8(fromText), frameNameFromUtf8(toText), pose,
                           0);
            getLogger().debug("Loaded transform from " + fromText + " to " + toText);
            reader.pathPop();
        }
        reader.pathPop();
    }
    // Only a complete load replaces what the manager held.
    graph_ = std::move(loaded);
    origins_.clear();
    return TransformManagerResult::Success;
}

} // namespace korvanta
