#pragma once

#include <memory>
#include <mutex>

class BoxOutlineDataMapped;
class BoxSurfaceDataMapped;
class Tavrix3DShapeOutlined;

// The two render buffers of one box shape (outline segments, surface
// triangles), rebuilt from the shape's footprint and height band. A footprint
// drawn flat and open (a zone being drawn) gets a polyline outline and a flat
// surface instead of a prism.
//
// Thread rules: refresh and setShape hold `mutex`, which the zone shape also
// takes while it builds its handles from the footprint. The buffers are read
// by the geometries on the GUI thread without a lock.
class TavrixOutlinedBoxMapped
{
public:
    explicit TavrixOutlinedBoxMapped(bool withSurface);
    ~TavrixOutlinedBoxMapped();

    void setShape(Tavrix3DShapeOutlined* shape);
    // Rebuilds both buffers in full; nothing without a shape or footprint.
    void refresh();

    const std::shared_ptr<BoxOutlineDataMapped>& outline() const { return outline_; }
    const std::shared_ptr<BoxSurfaceDataMapped>& surface() const { return surface_; }

    mutable std::recursive_mutex mutex;
    bool closed = true;
    bool flat = false;

private:
    Tavrix3DShapeOutlined* shape_ = nullptr;
    std::shared_ptr<BoxOutlineDataMapped> outline_;
    std::shared_ptr<BoxSurfaceDataMapped> surface_;
};
