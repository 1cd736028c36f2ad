/*
 * Stores the duration and options for deriving classes; the options arrive by value and are moved.
 */
#include "sensor_client/Discovery.h"

namespace korvanta {
namespace client {

Discovery::Discovery(std::uint64_t durationMs, Options options)
    : durationMs_(durationMs), options_(std::move(options))
{
}

Discovery::~Discovery() = default;

} // namespace client
} // namespace korvanta
