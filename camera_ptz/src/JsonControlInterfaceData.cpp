/*
 * Stores control values in a map from key to variant, with typed access to the three home
 * positions, and writes the map as the "control" member. An absent key reads as 0.0, so only the
 * presence tests can tell it from a stored zero. Other keys can be set through the map itself and
 * are written along with the rest.
 */
#include "camera_ptz/JsonControlInterfaceData.h"

#include <boost/property_tree/ptree.hpp>

#include "StreamFormatGuard.h"
#include "camera_ptz/ControlOutput.h"
#include "camera_ptz/JsonCameraConfigKeys.h"

namespace korvanta {
namespace json {

namespace {

// Presence is reported as a number, 1.0 or 0.0, in line with the double results of the is_
// methods.
double presence(bool present) { return present ? 1.0 : 0.0; }

} // namespace

JsonControlInterfaceData::JsonControlInterfaceData(bool withDefaults)
{
    // Without defaults the map stays empty. The getters still return 0.0 then, but the presence
    // tests do too.
    if (withDefaults) {
        home_pan(home_pan_default);
        home_tilt(home_tilt_default);
        home_zoom(home_zoom_default);
    }
}

double JsonControlInterfaceData::getNumber(const std::string& key) const
{
    const auto it = find(key);
    // A stored value of another kind is not converted: boost::get throws bad_get, for example for
    // the text "0".
    return it == end() ? 0.0 : boost::get<double>(it->second);
}

double JsonControlInterfaceData::has(const std::string& key) const
{
    return presence(find(key) != end());
}

void JsonControlInterfaceData::home_pan(double value) { (*this)[home_pan_name] = value; }
double JsonControlInterfaceData::home_pan() const { return getNumber(home_pan_name); }
void JsonControlInterfaceData::home_tilt(double value) { (*this)[home_tilt_name] = value; }
double JsonControlInterfaceData::home_tilt() const { return getNumber(home_tilt_name); }
void JsonControlInterfaceData::home_zoom(double value) { (*this)[home_zoom_name] = value; }
double JsonControlInterfaceData::home_zoom() const { return getNumber(home_zoom_name); }

double JsonControlInterfaceData::is_home_pan() const { return has(home_pan_name); }
double JsonControlInterfaceData::is_home_pan(const Tree& tree)
{
    // Counts direct children of that name, whatever they contain, so a child with empty or
    // non-numeric data is present as well.
    return presence(tree.count(home_pan_name) > 0);
}
double JsonControlInterfaceData::is_home_tilt() const { return has(home_tilt_name); }
double JsonControlInterfaceData::is_home_tilt(const Tree& tree)
{
    return presence(tree.count(home_tilt_name) > 0);
}
double JsonControlInterfaceData::is_home_zoom() const { return has(home_zoom_name); }
double JsonControlInterfaceData::is_home_zoom(const Tree& tree)
{
    return presence(tree.count(home_zoom_name) > 0);
}

void JsonControlInterfaceData::save(std::ostream& out) const
{
    // Covers the punctuation as well as the numbers: a field width left on the stream would
    // otherwise pad the first character.
    const StreamFormatGuard format(out);
    out << '"' << CONTROL_TAG << "\":{";
    ControlOutput writeValue(out);
    bool first = true;
    for (const auto& entry : *this) {
        if (!first) {
            out << ',';
        }
        first = false;
        out << '"' << entry.first << "\":";
        boost::apply_visitor(writeValue, entry.second);
    }
    out << '}';
}

} // namespace json
} // namespace korvanta
