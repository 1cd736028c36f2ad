/*
 * Holds the default limits and the process-wide table of speed and size limits per class.
 * loadSettings() reads each limit from the settings, falling back to the default, and adds one row
 * for each class that has limits; getClassConstraints() then looks a class up by its exact bits
 * and hands out a copy. Rows are independent of each other: a limit set for vehicle is not
 * inherited by the kinds of vehicle below it.
 */
#include "tavrix_types/Classification.h"

#include <settings_manager/SettingsManager.h>

#include <string>
#include <utility>

namespace korvanta {
namespace tavrix {

const float Classification::DEFAULT_MIN_VEHICLE_SPEED = 3.0F;
const float Classification::DEFAULT_MIN_VEHICLE_SIZE = 1.0F;
const float Classification::DEFAULT_MAX_VEHICLE_SIZE = 50.0F;
const float Classification::DEFAULT_MAX_PERSON_SPEED = 5.0F;
const float Classification::DEFAULT_MAX_PERSON_SIZE = 1.0F;
const float Classification::DEFAULT_MIN_PERSON_HEIGHT = 0.0F;
const float Classification::DEFAULT_MIN_TWO_WHEELER_VEHICLE_LENGTH = 1.0F;
const float Classification::DEFAULT_MAX_TWO_WHEELER_VEHICLE_LENGTH = 2.5F;
const float Classification::DEFAULT_MAX_TWO_WHEELER_VEHICLE_WIDTH = 0.9F;
const float Classification::DEFAULT_MAX_TWO_WHEELER_VEHICLE_HEIGHT = 1.8F;
const float Classification::DEFAULT_MIN_PASSENGER_VEHICLE_LENGTH = 2.5F;
const float Classification::DEFAULT_MAX_PASSENGER_VEHICLE_LENGTH = 8.0F;
const float Classification::DEFAULT_MAX_PASSENGER_VEHICLE_WIDTH = 2.5F;
const float Classification::DEFAULT_MAX_PASSENGER_VEHICLE_HEIGHT = 2.8F;
// Lies below the passenger maximum of 8.0, so with the defaults a size of 7.5 fits both bands.
const float Classification::DEFAULT_MIN_COMMERCIAL_VEHICLE_LENGTH = 7.0F;
const float Classification::DEFAULT_MAX_COMMERCIAL_VEHICLE_LENGTH = 15.0F;
const float Classification::DEFAULT_MIN_TRAIN_VEHICLE_LENGTH = 15.0F;
const float Classification::DEFAULT_MAX_TRAIN_VEHICLE_LENGTH = 50.0F;

// Empty until loadSettings() has run; up to then every lookup reports no limits.
std::unordered_map<Classification, Classification::Constraints, ClassificationHash<Classification>>
    Classification::constraints_table_;

// In each initialiser the name outside the parentheses is the member and the one inside is the
// parameter. The parameters are moved from, so code added to the body should read this->minSpeed
// and the like.
Classification::Constraints::Constraints(boost::optional<float> minSpeed,
                                         boost::optional<float> maxSpeed,
                                         boost::optional<float> minSize,
                                         boost::optional<float> maxSize)
    : minSpeed(std::move(minSpeed))
    , maxSpeed(std::move(maxSpeed))
    , minSize(std::move(minSize))
    , maxSize(std::move(maxSize))
{
}

namespace {

// One vehicle row: the shared minimum speed, then the kind's size band. Each
// row reads the speed again, so the reads follow the rows one by one.
Classification::Constraints vehicleLimits(const SettingsManager& settings,
                                          const std::string& minSizeKey, float minSizeDefault,
                                          const std::string& maxSizeKey, float maxSizeDefault)
{
    const float minSpeed =
        settings.get<float>("minVehicleSpeed", Classification::DEFAULT_MIN_VEHICLE_SPEED);
    const float minSize = settings.get<float>(minSizeKey, minSizeDefault);
    const float maxSize = settings.get<float>(maxSizeKey, maxSizeDefault);
    // Vehicles get no maximum speed: the empty field means no limit, which differs from a limit of
    // 0.
    return Classification::Constraints(minSpeed, boost::none, minSize, maxSize);
}

} // namespace

// Call this after static initialisation: the table and the class constants used as keys are built
// in different source files, whose order is not fixed.
void Classification::loadSettings(SettingsManager& settings)
{
    // emplace leaves an existing row alone, but its arguments are evaluated first. A repeated call
    // therefore reads the settings again and discards the values.
    constraints_table_.emplace(vehicle,
                               vehicleLimits(settings, "minVehicleSize", DEFAULT_MIN_VEHICLE_SIZE,
                                             "maxVehicleSize", DEFAULT_MAX_VEHICLE_SIZE));

    const float maxPersonSpeed = settings.get<float>("maxPersonSpeed", DEFAULT_MAX_PERSON_SPEED);
    const float maxPersonSize = settings.get<float>("maxPersonSize", DEFAULT_MAX_PERSON_SIZE);
    const float minPersonHeight = settings.get<float>("minPersonHeight", DEFAULT_MIN_PERSON_HEIGHT);
    // A person is limited the other way round from a vehicle: a top speed but no minimum. The
    // height setting fills the minimum size, so the defaults give sizes from 0.0 to 1.0 and speeds
    // up to 5.0.
    constraints_table_.emplace(
        person, Constraints(boost::none, maxPersonSpeed, minPersonHeight, maxPersonSize));

    constraints_table_.emplace(
        twoWheelerVehicle,
        vehicleLimits(settings, "minTwoWheelerVehicleSize", DEFAULT_MIN_TWO_WHEELER_VEHICLE_LENGTH,
                      "maxTwoWheelerVehicleSize", DEFAULT_MAX_TWO_WHEELER_VEHICLE_LENGTH));
    constraints_table_.emplace(
        passengerVehicle,
        vehicleLimits(settings, "minPassengerVehicleSize", DEFAULT_MIN_PASSENGER_VEHICLE_LENGTH,
                      "maxPassengerVehicleSize", DEFAULT_MAX_PASSENGER_VEHICLE_LENGTH));
    constraints_table_.emplace(
        commercialVehicle,
        vehicleLimits(settings, "minCommercialVehicleSize", DEFAULT_MIN_COMMERCIAL_VEHICLE_LENGTH,
                      "maxCommercialVehicleSize", DEFAULT_MAX_COMMERCIAL_VEHICLE_LENGTH));
    constraints_table_.emplace(trainVehicle, vehicleLimits(settings, "minTrainVehicleSize",
                                                           DEFAULT_MIN_TRAIN_VEHICLE_LENGTH,
                                                           "maxTrainVehicleSize",
                                                           DEFAULT_MAX_TRAIN_VEHICLE_LENGTH));
}

Classification::Constraints
Classification::getClassConstraints(const Classification& classification)
{
    // The hash uses the name, but equality compares the bits. 0x0185, vehicle plus the unknown
    // bit, is named "vehicle" and hashes like it, yet does not match its row at 0x0184.
    const auto found = constraints_table_.find(classification);
    if (found == constraints_table_.end()) {
        // Also the answer for classes that get no row, such as bicycle and mobile; there is no
        // fallback to a parent's limits.
        return Constraints(boost::none, boost::none, boost::none, boost::none);
    }
    return found->second;
}

} // namespace tavrix
} // namespace korvanta
