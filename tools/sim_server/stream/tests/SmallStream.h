#pragma once

#include <sim_stream/SimStreamServer.h>

// A stream whose frames come at once and cost nothing: a few points each,
// 50 a second.
inline tavrix_sim::SimStreamServer::Options smallStream()
{
    tavrix_sim::SimStreamServer::Options options;
    options.rateHz = 50;
    options.scene.rows = 2;
    options.scene.columns = 10;
    return options;
}
