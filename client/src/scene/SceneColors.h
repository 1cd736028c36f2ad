#pragma once

#include <array>

namespace tavrix_ui::constants {

// Colours given to sensors in this order.
inline constexpr std::array<const char*, 15> DEFAULT_SENSOR_COLORS{
    "#50e3c2", "#ff0000", "#ffff00", "#800080", "#964b00", "#ff7f00", "#0033D6", "#00ffff",
    "#0b4cd3", "#1765d0", "#227ecd", "#2e98cb", "#45cac5", "#35dad5", "#ffffff",
};

// Colours of the 3-D scene's materials, keyed by a shape key (for tracked
// objects the name of their classification) followed by "_outline" or
// "_shape". Colours are RGB or ARGB with alpha first; a null shape colour
// means the key has an outline only.
struct MaterialColors
{
    const char* key;
    const char* outline;
    const char* shape;
};

inline constexpr const char* OUTLINE_SUFFIX = "_outline";
inline constexpr const char* SHAPE_SUFFIX = "_shape";

inline constexpr std::array<MaterialColors, 16> MATERIAL_COLORS{{
    {"TEXT", "#ffffff", nullptr},
    {"unknown", "#22c2ea", "#4022c2ea"},
    {"none", "#22c2ea", "#4022c2ea"},
    {"person", "#80ed2d", "#4080ed2d"},
    {"bicycle", "#ff50f8f8", "#4050f8f8"},
    {"vehicle", "#cff1fa", "#4dcff1fa"},
    {"twowheeler_vehicle", "#effd1a", "#4deffd1a"},
    {"train_vehicle", "#ff5833", "#4dff5833"},
    {"passenger_vehicle", "#7166f7", "#4d7166f7"},
    {"commercial_vehicle", "#ee2864", "#4dee2864"},
    {"ExclZone", "#5d7b87", "#80484f52"},
    {"EventZone", "#0777fa", "#190b94ff"},
    {"InclZone", "#fe8c40", "#1afe8c40"},
    {"FOV", "#ff20f720", "#20109410"},
    {"PtzTrackLine", "#ffffff", nullptr},
    {"CounterLine", "#345568", nullptr},
}};

} // namespace tavrix_ui::constants
