#pragma once

#include <zone_3d.pb.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace korvanta {
namespace filter {
namespace detection {
class Point;
}
} // namespace filter
} // namespace korvanta

// Builds the wire message of a zone the operator drew or changed. The
// vertices go in footprint order as floats; a last vertex equal to the one
// before it (the drawing's tail, within double epsilon) is left out once
// there are at least four. Sensors are carried for exclusion zones only.
//
// Stateless; safe from any thread.
class ZoneMessageBuilder
{
public:
    struct Fields
    {
        int type = 0; // zone backend type: EVENT 0, EXCLUSION 1, INCLUSION 2
        QString uuid;
        std::string name;
        double zMin = 0.0;
        double zMax = 0.0;
        bool enabled = false;
        QStringList sensors;
    };

    static korvanta::tavrix::protobuf::QZone3D
    build(const Fields& fields, const std::vector<korvanta::filter::detection::Point>& vertices);
};
