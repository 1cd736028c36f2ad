/*
 * Supplies the shared position layout and the defaults of the vertex store: an empty layout and no
 * vertices. The colour and index counts go through the virtual vertexCount, so a subclass that
 * overrides only that one changes all three.
 */
#include "scene/LidarDataMapped.h"

#include <Qt3DRender/QAttribute>

const GeometryAttributeSpec& positionAttributeSpec()
{
    static const GeometryAttributeSpec spec{GeometryAttributeSpec::Position,
                                            Qt3DRender::QAttribute::defaultPositionAttributeName(),
                                            Qt3DRender::QAttribute::Float,
                                            3,
                                            12,
                                            0,
                                            false};
    return spec;
}

LidarDataMapped::LidarDataMapped(QObject* parent) : QObject(parent) {}

LidarDataMapped::~LidarDataMapped() = default;

const LidarDataMapped::Layout& LidarDataMapped::attributes() const
{
    static const Layout empty;
    return empty;
}

int LidarDataMapped::vertexCount() const { return 0; }

int LidarDataMapped::colorCount() const { return vertexCount(); }

int LidarDataMapped::indexCount() const { return vertexCount(); }

// Empties the three arrays together so their counts cannot disagree, and emits no dataUpdated;
// telling the readers is left to the caller.
void LidarDataMapped::clearData()
{
    vertices.clear();
    colors.clear();
    indices.clear();
}
