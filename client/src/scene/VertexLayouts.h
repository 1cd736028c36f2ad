#pragma once

#include <array>

namespace tavrix_ui::constants {

// Vertex attributes of the scene's render buffers. Names and base types are
// Qt3D's (QAttribute's default attribute names and vertex base types).
struct VertexAttributeLayout
{
    int kind; // 0 position, 1 colour, 2 index
    const char* name;
    int baseType; // 1 unsigned byte, 3 unsigned short, 7 float
    unsigned componentsPerElement;
    unsigned byteStride;
    unsigned byteOffset;
    unsigned divisor;
};

namespace vertex {
inline constexpr int KIND_POSITION = 0;
inline constexpr int KIND_COLOR = 1;
inline constexpr int KIND_INDEX = 2;
inline constexpr int TYPE_UNSIGNED_BYTE = 1;
inline constexpr int TYPE_UNSIGNED_SHORT = 3;
inline constexpr int TYPE_FLOAT = 7;

inline constexpr VertexAttributeLayout POSITION{
    KIND_POSITION, "vertexPosition", TYPE_FLOAT, 3, 12, 0, 0};
inline constexpr VertexAttributeLayout INDEX{KIND_INDEX, "index", TYPE_UNSIGNED_SHORT, 1, 0, 0, 0};
inline constexpr VertexAttributeLayout COLOR{KIND_COLOR, "vertexColor", TYPE_UNSIGNED_BYTE, 1, 4, 0,
                                             0};

inline constexpr std::array<VertexAttributeLayout, 1> BOX_OUTLINES{POSITION};
inline constexpr std::array<VertexAttributeLayout, 2> BOX_SURFACES{POSITION, INDEX};
inline constexpr std::array<VertexAttributeLayout, 2> POINT_CLOUD{POSITION, COLOR};
} // namespace vertex

} // namespace tavrix_ui::constants
