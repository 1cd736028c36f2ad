#pragma once

#include "stream/StreamCloud.h"
#include "stream/Variant.h"

#include <utility>

namespace tavrix_pipeline {

// A queued point cloud (kind 1).
class CloudVariant : public Variant
{
public:
    explicit CloudVariant(StreamCloud&& value) : cloud(std::move(value)) { kind = 1; }

    StreamCloud cloud;
};

} // namespace tavrix_pipeline
