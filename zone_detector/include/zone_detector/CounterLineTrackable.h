#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "zone_detector/CounterLineDirection.h"

namespace korvanta {
namespace filter {
namespace detection {

/// The side of a counter line a tracked object was last seen on.
struct CounterLineTrackable
{
    std::uint64_t timestamp = 0;
    CounterLineDirectionType direction = RIGHT;
};

/// A tracked object's position at a time, as the counting keeps it.
struct CounterLineTrackablePos
{
    std::uint64_t timestamp = 0;
    Eigen::Matrix<float, 2, 1, 0, 2, 1> position = Eigen::Matrix<float, 2, 1, 0, 2, 1>::Zero();
    /// Free for the counting program; only ever copied here.
    std::uint32_t reserved = 0;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
