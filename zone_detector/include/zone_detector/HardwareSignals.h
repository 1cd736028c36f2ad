#pragma once

#include <functional>
#include <vector>

#include <core/Connection.h>
#include <core/Signal.h>
#include <logging_manager/LoggedComponent.h>

namespace korvanta {
class SettingsManager;

namespace filter {
namespace detection {

/// Connects the zone detector's configuration to whatever program owns the
/// hardware outputs: it is told the pin of each field zone on load, asked for
/// it on save, and may check it (by throwing) on validation. The pin lives
/// under "pin" of a "Zone" entry, where the settings path stands.
class HardwareSignals : public LoggedComponent
{
public:
    static HardwareSignals& instance();

    HardwareSignals();
    HardwareSignals(const HardwareSignals&) = delete;
    HardwareSignals& operator=(const HardwareSignals&) = delete;
    ~HardwareSignals() override;

    void connectValidatePin(const std::function<void(int)>& slot);
    void connectSetFieldZonePin(const std::function<void(int, int, int)>& slot);
    void connectGetFieldZonePin(const std::function<void(int, int, int&)>& slot);
    /// Disconnects and drops every connection made here.
    void clear();

    bool all_set() const;
    bool all_unset() const;
    bool some_set() const;

    bool enabled() { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    void load(korvanta::SettingsManager& settings, int field, int zone);
    void save(korvanta::SettingsManager& settings, int field, int zone);
    void validate(korvanta::SettingsManager& settings, int field, int zone);

private:
    korvanta::kcl::Signal<int> validate_pin_;
    korvanta::kcl::Signal<int, int, int> set_field_zone_pin_;
    korvanta::kcl::Signal<int, int, int&> get_field_zone_pin_;
    std::vector<korvanta::kcl::Connection> connections_;
    bool enabled_ = true;
};

} // namespace detection
} // namespace filter
} // namespace korvanta
