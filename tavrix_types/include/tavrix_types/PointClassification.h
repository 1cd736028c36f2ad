/*
 * Represents the labels of a point as one-bit flags packed into a 32-bit enum value, and supplies
 * the bit operators that the language does not define for a scoped enum. Combining flags yields
 * the enum type again, which converts implicitly to the struct, so one object can stand for
 * several labels at once.
 */
#pragma once

#include <cstdint>
#include <type_traits>

namespace korvanta {
namespace tavrix {

// Labels of a single point; a point can carry several at once.
struct PointClassification
{
    // Each label has its own bit, so ground | included is 0x008 | 0x020 = 0x028. invalid is a bit
    // as well and therefore differs from a value of zero.
    enum class Classification : std::uint32_t {
        invalid = 0x001,
        unknown = 0x002,
        ignore = 0x004,
        ground = 0x008,
        nonground = 0x010,
        included = 0x020,
        excluded = 0x040,
        background = 0x080,
        foreground = 0x100,
    };

    PointClassification();
    PointClassification(Classification flags);

    static PointClassification invalid();
    static PointClassification createInvalid();
    static PointClassification unknown();
    static PointClassification ignore();
    static PointClassification ground();
    static PointClassification nonground();
    static PointClassification included();
    static PointClassification excluded();
    static PointClassification background();
    static PointClassification foreground();

    void add(const PointClassification& other);
    void remove(const PointClassification& other);
    bool overlaps(const PointClassification& other) const;
    bool isValid() const;
    bool isInvalid() const;

    bool operator==(const PointClassification& other) const;
    bool operator!=(const PointClassification& other) const;

    Classification value;
};

// Keeps the operator templates below out of overload resolution for every other type.
template <typename E>
struct IsPointFlagEnum : std::is_same<E, PointClassification::Classification>
{
};

template <typename E, typename = std::enable_if_t<IsPointFlagEnum<E>::value>>
constexpr E operator&(E a, E b)
{
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) & static_cast<U>(b));
}

template <typename E, typename = std::enable_if_t<IsPointFlagEnum<E>::value>>
constexpr E operator|(E a, E b)
{
    using U = std::underlying_type_t<E>;
    return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}

template <typename E, typename = std::enable_if_t<IsPointFlagEnum<E>::value>>
constexpr E operator~(E a)
{
    using U = std::underlying_type_t<E>;
    // Also sets the bits above the last flag: ~ground is 0xFFFFFFF7. Mask with & to drop one flag
    // from a value.
    return static_cast<E>(~static_cast<U>(a));
}

} // namespace tavrix
} // namespace korvanta
