#pragma once

namespace tavrix_pipeline {

// A decoded result waiting in the converter's queue. kind tells the payload:
// 0 none (this base), 1 a point cloud (CloudVariant), 2 a tracked-object set
// (TrackableVariant). A derived variant sets kind only once its payload is in
// place.
class Variant
{
public:
    virtual ~Variant() = default;

    int kind = 0;
};

} // namespace tavrix_pipeline
