#pragma once

#include "tavrix_types/ClassificationHash.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/optional.hpp>

namespace korvanta {

class SettingsManager;

namespace tavrix {

// The class of a tracked object and how sure the tracker is of it. A class
// carries the bits of all its ancestors, so "any kind of vehicle" is a single
// mask test with is().
struct Classification
{
    // Plausibility limits of a class; an empty field means no such limit.
    struct Constraints
    {
        Constraints(boost::optional<float> minSpeed, boost::optional<float> maxSpeed,
                    boost::optional<float> minSize, boost::optional<float> maxSize);

        boost::optional<float> minSpeed;
        boost::optional<float> maxSpeed;
        boost::optional<float> minSize;
        boost::optional<float> maxSize;
    };

    // Defaults of the limits read by loadSettings (keys in the comments).
    static const float DEFAULT_MIN_VEHICLE_SPEED;              // "minVehicleSpeed"
    static const float DEFAULT_MIN_VEHICLE_SIZE;               // "minVehicleSize"
    static const float DEFAULT_MAX_VEHICLE_SIZE;               // "maxVehicleSize"
    static const float DEFAULT_MAX_PERSON_SPEED;               // "maxPersonSpeed"
    static const float DEFAULT_MAX_PERSON_SIZE;                // "maxPersonSize"
    static const float DEFAULT_MIN_PERSON_HEIGHT;              // "minPersonHeight"
    static const float DEFAULT_MIN_TWO_WHEELER_VEHICLE_LENGTH; // "minTwoWheelerVehicleSize"
    static const float DEFAULT_MAX_TWO_WHEELER_VEHICLE_LENGTH; // "maxTwoWheelerVehicleSize"
    static const float DEFAULT_MAX_TWO_WHEELER_VEHICLE_WIDTH;
    static const float DEFAULT_MAX_TWO_WHEELER_VEHICLE_HEIGHT;
    static const float DEFAULT_MIN_PASSENGER_VEHICLE_LENGTH; // "minPassengerVehicleSize"
    static const float DEFAULT_MAX_PASSENGER_VEHICLE_LENGTH; // "maxPassengerVehicleSize"
    static const float DEFAULT_MAX_PASSENGER_VEHICLE_WIDTH;
    static const float DEFAULT_MAX_PASSENGER_VEHICLE_HEIGHT;
    static const float DEFAULT_MIN_COMMERCIAL_VEHICLE_LENGTH; // "minCommercialVehicleSize"
    static const float DEFAULT_MAX_COMMERCIAL_VEHICLE_LENGTH; // "maxCommercialVehicleSize"
    static const float DEFAULT_MIN_TRAIN_VEHICLE_LENGTH;      // "minTrainVehicleSize"
    static const float DEFAULT_MAX_TRAIN_VEHICLE_LENGTH;      // "maxTrainVehicleSize"

    // The class tree. Each derived class holds its parent's bits plus its own.
    static const Classification none;
    static const Classification unknown;
    static const Classification immovable;
    static const Classification movable;
    static const Classification ground;
    static const Classification wall;
    static const Classification clutter;
    static const Classification stationary;
    static const Classification mobile;
    static const Classification vehicle;
    static const Classification person;
    static const Classification bicycle;
    static const Classification twoWheelerVehicle;
    static const Classification passengerVehicle;
    static const Classification commercialVehicle;
    static const Classification trainVehicle;

    Classification();
    // Keeps the low 15 bits; anything above is not a class.
    Classification(const std::uint64_t& value);
    Classification(const Classification&) = default;
    Classification(Classification&&) = default;
    Classification& operator=(const Classification&) = default;
    Classification& operator=(Classification&&) = default;

    // Compare the class only; the probability plays no part.
    bool operator==(const Classification& other) const;
    bool operator!=(const Classification& other) const;

    // True when this classification carries every bit of other (for none:
    // when this one carries no bit at all).
    bool is(const Classification& other) const;
    bool isNot(const Classification& other) const;

    // The most specific class this one is, or "<invalid>".
    std::string name() const;
    // Exact, case-sensitive match of a class name; anything else is none.
    static Classification fromName(std::string name);

    unsigned long to_ulong() const;

    float getClassificationProbability() const;
    void setClassificationProbability(float probability);

    // Fills the per-class limits from the settings' current node. Only the
    // first call of a process takes effect: classes keep their first entry.
    // Not thread-safe: finish it before anyone reads the limits.
    static void loadSettings(SettingsManager& settings);
    // The limits of exactly this class (extra bits make it another key);
    // all fields empty when the class has none.
    static Constraints getClassConstraints(const Classification& classification);

private:
    using Bits = std::bitset<15>;

    Classification(const Bits& bits);
    Classification(const Bits& ownBits, const Classification& parent);

    Bits classBits_;
    float probability_;

    static std::unordered_map<Classification, Constraints, ClassificationHash<Classification>>
        constraints_table_;
};

} // namespace tavrix
} // namespace korvanta
