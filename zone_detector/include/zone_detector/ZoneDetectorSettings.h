#pragma once

#include <cstdint>

namespace korvanta {
namespace filter {
namespace detection {

/// The limits a zone detector is built with.
struct ZoneDetectorSettings
{
    ZoneDetectorSettings() = default;
    ZoneDetectorSettings(std::uint32_t numEvaluationFields, std::uint32_t numZonesPerField,
                         std::uint32_t maxExclusionZones, std::uint32_t auxLimit)
        : num_evaluation_fields(numEvaluationFields)
        , num_zones_per_field(numZonesPerField)
        , max_exclusion_zones(maxExclusionZones)
        , aux_limit(auxLimit)
    {
    }

    /// Evaluation field slots of a detector.
    std::uint32_t num_evaluation_fields = 8;
    /// Zone slots of every evaluation field the detector creates.
    std::uint32_t num_zones_per_field = 3;
    /// Most exclusion zones appendExclusionZone() accepts.
    std::uint32_t max_exclusion_zones = 32;
    /// Kept for the programs that run the detection.
    std::uint32_t aux_limit = 1000;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
