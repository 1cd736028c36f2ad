#pragma once

#include <ostream>
#include <string>

#include <Eigen/Core>
#include <boost/variant/static_visitor.hpp>

namespace korvanta {
namespace json {

/// Writes one value of a camera's control data as JSON onto the stream given
/// at construction; used with boost::apply_visitor. A 2-vector is written as
/// [a,b], a 2x2 matrix as its four elements row by row, texts verbatim
/// between quotes.
class ControlOutput : public boost::static_visitor<void>
{
public:
    explicit ControlOutput(std::ostream& out) : out_(out) {}

    void operator()(bool value) const;
    void operator()(const std::string& value) const;
    void operator()(const Eigen::Vector2d& value) const;
    void operator()(const Eigen::Matrix2d& value) const;
    void operator()(double value) const;

private:
    std::ostream& out_;
};

} // namespace json
} // namespace korvanta
