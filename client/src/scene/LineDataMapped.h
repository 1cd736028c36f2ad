#pragma once

#include "scene/LidarDataMapped.h"

// The points of a line entity, as pairs of points (line segments).
// Written and read on the GUI thread.
class LineDataMapped : public LidarDataMapped
{
    Q_OBJECT

public:
    explicit LineDataMapped(QObject* parent = nullptr);
    ~LineDataMapped() override;

    const Layout& attributes() const override;
    int vertexCount() const override;
};
