// Text forms of the state types, for logs and diagnostics.
#include <ostream>

#include "core/Dimensions.h"
#include "core/Gaussian.h"
#include "core/State.h"

namespace korvanta {

// The mean is a column vector; transposing it prints its three values on one line, while the
// covariance takes three rows.
std::ostream& operator<<(std::ostream& os, const Gaussian<float, 3>& g)
{
    return os << "mean: " << g.mean.transpose() << "\n"
              << "covariance:\n"
              << g.covariance << "\n";
}

std::ostream& operator<<(std::ostream& os, const Gaussian<float, 1>& g)
{
    return os << "mean: " << g.mean << "\n"
              << "covariance: " << g.covariance << "\n";
}

namespace core {
namespace {

// Writes the title in either case, so a reader sees which part is absent. The placeholder ends
// with a newline, as the printed parts do, so that the next title starts a line of its own.
template <typename Part>
void writeSection(std::ostream& os, const char* title, const boost::optional<Part>& part)
{
    os << title;
    if (part) {
        os << *part;
    } else {
        os << "(not available)\n";
    }
}

} // namespace

std::ostream& operator<<(std::ostream& os, const Dimensions<float, frames::Trackable>& d)
{
    return os << " length: " << d.length << " width: " << d.width << " height: " << d.height
              << "\nanchor: (" << d.anchor.x << ", " << d.anchor.y << ", " << d.anchor.z << ")\n";
}

// The order of the sections is fixed and each appears once, present or not.
std::ostream& operator<<(std::ostream& os, const State& state)
{
    writeSection(os, "POSITION\n", state.position);
    writeSection(os, "VELOCITY\n", state.velocity);
    writeSection(os, "ACCELERATION\n", state.acceleration);
    writeSection(os, "HEADING\n", state.heading);
    writeSection(os, "HEADING RATE\n", state.headingRate);
    writeSection(os, "DIMENSIONS\n", state.dimensions);
    return os;
}

} // namespace core
} // namespace korvanta
