#pragma once

#include <core/Cart.h>
#include <core/Cloud.h>
#include <core/Compound.h>
#include <core/Dim.h>
#include <core/Frames.h>
#include <core/Intensity.h>
#include <core/SensorID.h>
#include <core/Sequence.h>
#include <core/SoA.h>
#include <core/TimeStamp.h>

// One organised point cloud of the data stream: extents (rows, columns),
// sensor id, sequence and time stamp; world-frame points and intensities in
// two columns, row after row.
using StreamCloudPoint = korvanta::kcl::Cart<float, korvanta::frames::World>;
using StreamCloudIntensity = korvanta::kcl::Intensity<float>;
using StreamCloudHeader =
    korvanta::kcl::Compound<korvanta::kcl::Dim<2, 0>, korvanta::kcl::SensorID,
                            korvanta::kcl::Sequence, korvanta::kcl::TimeStamp>;
using StreamCloud = korvanta::kcl::Cloud<StreamCloudHeader, korvanta::kcl::SoA, StreamCloudPoint,
                                         StreamCloudIntensity>;
