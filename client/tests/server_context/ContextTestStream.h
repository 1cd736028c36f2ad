#pragma once

#include <sim_stream/SimStreamBinding.h>

// How long a step of the server context tests may take before it fails.
constexpr int WAIT_MS = 20000;

// A small cloud at 20 Hz: enough to see frames arrive, little to decode.
inline tavrix_sim::SimStreamServer::Options streamOptions()
{
    tavrix_sim::SimStreamServer::Options options;
    options.rateHz = 20;
    options.scene.rows = 2;
    options.scene.columns = 16;
    return options;
}
