#pragma once

#include "scene/LidarDataMapped.h"

// The triangles of a shape's surface, three vertices each.
// Written and read on the GUI thread.
class BoxSurfaceDataMapped : public LidarDataMapped
{
    Q_OBJECT

public:
    explicit BoxSurfaceDataMapped(QObject* parent = nullptr);
    ~BoxSurfaceDataMapped() override;

    const Layout& attributes() const override;
    int vertexCount() const override;
    int indexCount() const override;
};
