/*
 * Parses JSON text into a property tree and builds poses and field-of-view zones from nodes of
 * such a tree. Array elements are the children of their node, so a fixed-size array is checked by
 * its child count before its numbers are converted. A pose or zone is constructed only after all
 * its numbers have been read, so a failure leaves by exception without a partial result.
 */
#include "CameraJsonReaders.h"

#include <array>
#include <sstream>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <settings_manager/SettingsNestingCheck.h>
#include <zone_detector/Polygon.h>
#include <zone_detector/Rectangle.h>
#include <zone_detector/Sector.h>

#include "camera_ptz/JsonCameraConfigKeys.h"

namespace korvanta {
namespace json {

namespace pt = boost::property_tree;
using filter::detection::Point;
using filter::detection::Polygon;
using filter::detection::Rectangle;
using filter::detection::Sector;

namespace {

// A parsed tree no longer knows where its nodes stood in the text, so there is no real line to
// report.
[[noreturn]] void throwNodeSize(const std::string& message)
{
    throw pt::json_parser_error(message, std::string(), 0);
}

// The numbers of an array node that must hold exactly N of them.
template <typename T, std::size_t N>
std::array<T, N> readNumbers(const pt::ptree& node, const std::string& sizeMessage)
{
    // This check must come before the loop: values has room for N numbers, so a longer node would
    // write past its end and a shorter one would leave zeros.
    if (node.size() != N) {
        throwNodeSize(sizeMessage);
    }
    std::array<T, N> values{};
    std::size_t i = 0;
    for (const auto& child : node) {
        // Property trees keep JSON numbers as text and convert them here, so a quoted "1.5" reads
        // the same as 1.5.
        values[i++] = child.second.get_value<T>();
    }
    return values;
}

} // namespace

Pose readPose(const pt::ptree& tree)
{
    // Both arrays share this message, so the error does not tell which of them had the wrong
    // length.
    const std::string sizeMessage = "XYZ node size is not 3";
    const auto position = readNumbers<float, 3>(tree.get_child(position_name), sizeMessage);
    const auto ypr = readNumbers<float, 3>(tree.get_child(ypr_name), sizeMessage);
    Pose pose;
    pose.setPosition(position[0], position[1], position[2]);
    pose.setOrientationFromExtrinsicYPR(ypr[0], ypr[1], ypr[2]);
    return pose;
}

std::shared_ptr<filter::detection::Zone> readFieldOfView(const std::string& zoneName,
                                                         const pt::ptree& tree)
{
    // A missing "shape" becomes empty text instead of an exception and ends at the null pointer
    // below, like an unknown shape.
    const std::string shape = tree.get<std::string>("shape", std::string());
    if (shape == Rectangle::TYPE_NAME) {
        const auto v =
            readNumbers<double, 5>(tree.get_child("Rectangle"), "Rectangle node size is not 5");
        // The rotation comes first in the array but last in the constructor: [30,1,2,3,4] gives
        // corners (1,2) and (3,4) turned by 30 degrees.
        return std::make_shared<Rectangle>(
            zoneName, std::vector<Point>{Point(v[1], v[2]), Point(v[3], v[4])}, v[0]);
    }
    if (shape == Sector::TYPE_NAME) {
        const auto v = readNumbers<double, 3>(tree.get_child("Sector"), "XYZ node size is not 3");
        return std::make_shared<Sector>(zoneName, v[0], v[1], v[2]);
    }
    if (shape == Polygon::TYPE_NAME) {
        std::vector<Point> vertices;
        // The number of vertices is free, zero included, but each vertex must be a pair.
        for (const auto& vertex : tree.get_child("Polygon")) {
            const auto v = readNumbers<double, 2>(vertex.second, "XY node size is not 2");
            vertices.emplace_back(v[0], v[1]);
        }
        return std::make_shared<Polygon>(zoneName, vertices);
    }
    return nullptr;
}

pt::ptree parseJsonText(const std::string& text)
{
    // The result is 0 for acceptable nesting, otherwise the line that goes into the error.
    const std::size_t line = utils::findExcessiveNesting(text, utils::SettingsTextFormat::Json);
    if (line != 0) {
        throw pt::json_parser_error(utils::nestingErrorReason(), std::string(),
                                    static_cast<unsigned long>(line));
    }
    std::istringstream in(text);
    pt::ptree tree;
    pt::read_json(in, tree);
    return tree;
}

} // namespace json
} // namespace korvanta
