/*
 * Connects zone settings with listeners that manage hardware pins, through three signals. Loading
 * reads a zone's pin from the settings and hands it to the listeners, saving asks them for the pin
 * and stores the answer, and validating passes the stored pin on without assigning it. All three
 * only log and return while enabled_ is false. Listeners must be connected beforehand, since
 * without one no pin is passed or stored.
 */
#include "zone_detector/HardwareSignals.h"

#include <settings_manager/SettingsManager.h>

namespace korvanta {
namespace filter {
namespace detection {

namespace {
// Saved when a getter is counted but none sets the pin (e.g. right after clear()).
constexpr int NO_PIN = -1;
} // namespace

HardwareSignals& HardwareSignals::instance()
{
    // Created on first use and destroyed at program exit, so whatever a slot captures must stay
    // alive until clear() or the end of the program.
    static HardwareSignals signals;
    return signals;
}

HardwareSignals::HardwareSignals() : LoggedComponent() {}

HardwareSignals::~HardwareSignals() { clear(); }

void HardwareSignals::connectValidatePin(const std::function<void(int)>& slot)
{
    // The connection is kept so that clear() can end it later.
    connections_.push_back(validate_pin_.connect(slot));
}

void HardwareSignals::connectSetFieldZonePin(const std::function<void(int, int, int)>& slot)
{
    connections_.push_back(set_field_zone_pin_.connect(slot));
}

// The slot answers by writing the pin into its third argument, which is a reference.
void HardwareSignals::connectGetFieldZonePin(const std::function<void(int, int, int&)>& slot)
{
    connections_.push_back(get_field_zone_pin_.connect(slot));
}

// The three signals share one connection list, so they can only be disconnected together.
void HardwareSignals::clear()
{
    for (korvanta::kcl::Connection& connection : connections_) {
        connection.disconnect();
    }
    connections_.clear();
}

// With just one of the three signals connected, all_set() and all_unset() are both false and
// some_set() is true.
bool HardwareSignals::all_set() const
{
    return validate_pin_.connectionCount() > 0 && set_field_zone_pin_.connectionCount() > 0 &&
           get_field_zone_pin_.connectionCount() > 0;
}

bool HardwareSignals::all_unset() const
{
    return validate_pin_.connectionCount() == 0 && set_field_zone_pin_.connectionCount() == 0 &&
           get_field_zone_pin_.connectionCount() == 0;
}

bool HardwareSignals::some_set() const
{
    return validate_pin_.connectionCount() > 0 || set_field_zone_pin_.connectionCount() > 0 ||
           get_field_zone_pin_.connectionCount() > 0;
}

void HardwareSignals::load(korvanta::SettingsManager& settings, int field, int zone)
{
    if (!enabled_) {
        getLogger().debugStream() << "Hardware signals not enabled, won't load pin";
        return;
    }
    const int pins = settings.getChildCount("pin");
    // The trace entries carry the tag HardwareOutputPinMappings, so search logs for that and not
    // for the class name.
    getLogger().traceStream() << "HardwareOutputPinMappings::load:"
                              << ":" << field << ":" << zone << ":" << pins << ":"
                              << set_field_zone_pin_.connectionCount();
    const int count = set_field_zone_pin_.connectionCount();
    // A zone without a pin entry is passed over quietly, as is one that nobody listens for.
    if (pins > 0 && count > 0) {
        const int pin = settings.get<int>("pin");
        getLogger().traceStream() << "HardwareOutputPinMappings::load:"
                                  << ":" << field << ":" << zone << ":" << pins << ":" << count
                                  << ":" << pin;
        set_field_zone_pin_(field, zone, pin);
    }
}

void HardwareSignals::save(korvanta::SettingsManager& settings, int field, int zone)
{
    if (!enabled_) {
        getLogger().debugStream() << "Hardware signals not enabled, won't save pin";
        return;
    }
    getLogger().traceStream() << "HardwareOutputPinMappings::save:"
                              << ":" << field << ":" << zone << ":"
                              << get_field_zone_pin_.connectionCount();
    const int count = get_field_zone_pin_.connectionCount();
    // With no listener to ask, a pin already in the settings is left untouched.
    if (count < 1) {
        return;
    }
    int pin = NO_PIN;
    // If several listeners write the pin, the last value written is the one saved.
    get_field_zone_pin_(field, zone, pin);
    getLogger().traceStream() << "HardwareOutputPinMappings::save:"
                              << ":" << field << ":" << zone << ":" << count << ":" << pin;
    settings.set<int>("pin", pin);
}

// The signal returns nothing, so a listener has to report a bad pin by its own means. Field and
// zone serve only the trace output.
void HardwareSignals::validate(korvanta::SettingsManager& settings, int field, int zone)
{
    if (!enabled_) {
        getLogger().debugStream() << "Hardware signals not enabled, won't validate pin";
        return;
    }
    const int pins = settings.getChildCount("pin");
    getLogger().traceStream() << "HardwareOutputPinMappings::validate:"
                              << ":" << field << ":" << zone << ":" << pins << ":"
                              << validate_pin_.connectionCount();
    const int count = validate_pin_.connectionCount();
    if (pins > 0 && count > 0) {
        const int pin = settings.get<int>("pin");
        getLogger().traceStream() << "HardwareOutputPinMappings::validate:"
                                  << ":" << field << ":" << zone << ":" << pins << ":" << count
                                  << ":" << pin;
        validate_pin_(pin);
    }
}

} // namespace detection
} // namespace filter
} // namespace korvanta
