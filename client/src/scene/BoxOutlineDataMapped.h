#pragma once

#include "scene/LidarDataMapped.h"

// The line segments of a shape's outline.
// Written and read on the GUI thread.
class BoxOutlineDataMapped : public LidarDataMapped
{
    Q_OBJECT

public:
    explicit BoxOutlineDataMapped(QObject* parent = nullptr);
    ~BoxOutlineDataMapped() override;

    const Layout& attributes() const override;
    int vertexCount() const override;
    int indexCount() const override;
};
