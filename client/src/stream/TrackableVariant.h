#pragma once

#include "stream/Trackables.h"
#include "stream/Variant.h"

#include <utility>

namespace tavrix_pipeline {

// A queued tracked-object set with its header (kind 2).
class TrackableVariant : public Variant
{
public:
    explicit TrackableVariant(Trackables&& value) : trackables(std::move(value)) { kind = 2; }

    Trackables trackables;
};

} // namespace tavrix_pipeline
