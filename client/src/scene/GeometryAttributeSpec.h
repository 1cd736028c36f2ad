#pragma once

#include <QString>

// One vertex attribute of a render buffer's layout, from which a geometry
// builds a matching Qt3D attribute.
struct GeometryAttributeSpec
{
    enum Kind { Position = 0, Color = 1, Index = 2 };

    int kind = Position;
    QString name;
    int baseType = 0; // QAttribute::VertexBaseType
    int size = 0;     // components per element
    int byteStride = 0;
    int byteOffset = 0;
    bool boundingVolume = false; // to become the geometry's bounding-volume position
};

// Three floats a vertex under Qt3D's default position name; every layout
// begins with it.
const GeometryAttributeSpec& positionAttributeSpec();
