/*
 * Writes one control value as JSON text, with boost::apply_visitor picking the overload for the
 * kind the variant holds.
 */
#include "camera_ptz/ControlOutput.h"

#include "StreamFormatGuard.h"

namespace korvanta {
namespace json {

void ControlOutput::operator()(bool value) const
{
    const StreamFormatGuard format(out_);
    out_ << value;
}

void ControlOutput::operator()(const std::string& value) const { out_ << '"' << value << '"'; }

void ControlOutput::operator()(const Eigen::Vector2d& value) const
{
    const StreamFormatGuard format(out_);
    out_ << '[' << value(0) << ',' << value(1) << ']';
}

void ControlOutput::operator()(const Eigen::Matrix2d& value) const
{
    const StreamFormatGuard format(out_);
    // Indexing by (row, column) keeps the output independent of Eigen's column-major default
    // storage: rows 1 2 and 3 4 give [1,2,3,4].
    out_ << '[' << value(0, 0) << ',' << value(0, 1) << ',' << value(1, 0) << ',' << value(1, 1)
         << ']';
}

void ControlOutput::operator()(double value) const
{
    const StreamFormatGuard format(out_);
    out_ << value;
}

} // namespace json
} // namespace korvanta
