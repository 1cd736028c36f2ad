#pragma once

#include <core/CameraID.h>
#include <core/Compound.h>
#include <core/Meta.h>
#include <core/SensorID.h>
#include <core/StateValues.h>
#include <core/TimeStamp.h>
#include <tavrix_types/Classification.h>
#include <tavrix_types/CoordinateFrame.h>

// A tracked object's state values with the id of the sensor that sees it.
using TrackableState = korvanta::kcl::Meta<korvanta::kcl::Compound<korvanta::kcl::SensorID>,
                                           korvanta::core::StateValues>;

// One tracked object before it goes into a Trackables set.
struct TrackableRecord
{
    korvanta::tavrix::CoordinateFrame frame;
    korvanta::kcl::TimeStamp timestamp;
    TrackableState state;
    korvanta::tavrix::Classification classification;
    korvanta::kcl::CameraID camera;
};
