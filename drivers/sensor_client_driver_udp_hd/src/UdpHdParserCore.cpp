/*
 * Turns raw packets into point clouds, one per turn of the lidar. A packet is checked, the first
 * good one selects the model, its blocks are decoded into per-firing arrays, and those become
 * points that pile up until the azimuth wraps. The pile is then reordered from firing order into
 * rows by beam and handed out as a cloud. Decoding must come before appending, and a model must be
 * selected before either appending or building. Public methods that touch this changing state take
 * the mutex, and the Locked helpers expect it to be held.
 */
#include "UdpHdParserCore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "sensor_client_driver_udp_hd/SteadyClock.h"
#include "sensor_client_driver_udp_hd/TrigTables.h"
#include "sensor_client_driver_udp_hd/UdpHdModels.h"

namespace korvanta {
namespace client {

using namespace udphd;

namespace {

constexpr double kMinRange = 0.3;
constexpr double kMaxRange = 150.0;
// Applied on top of the 0.01 scaling, so one raw step is 4 mm: a raw 2500 gives 25 * 0.4 = 10 m.
constexpr double kDistanceFactor = 0.4;
constexpr double kDegToRad = 0.01745329;
constexpr std::size_t kPointReserve = 150000;
constexpr std::int64_t kCloudTimeoutNs = 1000LL * 1000 * 1000;

// Low byte first: the bytes 0x10 0x27 give 0x2710, which is 10000.
inline std::uint16_t read16(const std::uint8_t* data)
{
    return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

} // namespace

UdpHdParserCore::UdpHdParserCore(std::shared_ptr<DeviceInfoDriver> deviceInfo,
                                 std::string sensorName, const Logger& logger)
    : logger_(logger)
    , deviceInfo_(std::move(deviceInfo))
    , sensorName_(std::move(sensorName))
    , cartBlocks_(std::make_shared<kcl::RecyclingVectorAllocator<UdpHdCart>>())
    , polarBlocks_(std::make_shared<kcl::RecyclingVectorAllocator<UdpHdPolar>>())
    , intensityBlocks_(std::make_shared<kcl::RecyclingVectorAllocator<UdpHdIntensity>>())
{
}

void UdpHdParserCore::setLogger(const Logger& logger)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logger_ = logger;
}

// Works as first-time setup and as a reset. With a model selected it drops the selection and the
// collected points and returns false; the sequence number runs on in both cases.
bool UdpHdParserCore::prepareForPublication()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (points_.capacity() < kPointReserve) {
        points_.reserve(kPointReserve);
    }
    TrigTables::fill();
    previousColumnAzimuth_ = -1;
    lastPacketTime_ = cloudStart_ = steadyNowNs();
    if (modelSelected_) {
        modelSelected_ = false;
        laserCount_ = -1;
        // No azimuth is below 0, so the next block can't count as a wrap, just as with -1.
        previousColumnAzimuth_ = 0;
        points_.clear();
        return false;
    }
    return true;
}

bool UdpHdParserCore::selectModel(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return selectModelLocked(data, size);
}

// The caller must hold mutex_. It isn't recursive, so convert, which already has it, would
// deadlock by calling selectModel.
bool UdpHdParserCore::selectModelLocked(const std::uint8_t* data, std::size_t size)
{
    // The first selection sticks: later packets aren't looked at, whatever model code they carry,
    // until prepareForPublication resets it.
    if (modelSelected_) {
        return true;
    }
    if (size <= kModelCodeOffset) {
        logger_.errorStream() << "Wrong packet size, expected: " << kMsopSize << " got: " << size;
        return false;
    }
    // Restarts the collection timeout, so time spent waiting for the first usable packet doesn't
    // count against the first cloud.
    cloudStart_ = steadyNowNs();
    const ModelTable* model = findModel(data[kModelCodeOffset]);
    if (model == nullptr) {
        if (unknownModel_.count()) {
            logger_.errorStream() << "Lidar type Unknown. Shutting down... ("
                                  << unknownModel_.total() << " so far)";
        }
        return false;
    }
    // Checked before the model fields change, since the loop below indexes both tables with one
    // counter.
    if (model->beamAnglesDeg.size() != model->firingOrder.size()) {
        throw std::logic_error(
            "UDP HD Parser provided beam angle and firing order vectors of unequal size");
    }
    modelIndex_ = model->index;
    lensOffset_ = model->lensOffset;
    beamAngles_.assign(model->beamAnglesDeg.begin(), model->beamAnglesDeg.end());
    laserCount_ = static_cast<int>(beamAngles_.size());
    laserOfRow_.assign(static_cast<std::size_t>(laserCount_), 0);
    beamSin_.resize(beamAngles_.size());
    beamCos_.resize(beamAngles_.size());
    beamElevation_.resize(beamAngles_.size());
    for (std::size_t laser = 0; laser < beamAngles_.size(); ++laser) {
        // Inverts the firing order: with kOrder1, laser 1 belongs to row 8, so laserOfRow_[8]
        // becomes 1.
        laserOfRow_[static_cast<std::size_t>(model->firingOrder[laser])] = laser;
        const auto radians = static_cast<float>(beamAngles_[laser] * kDegToRad);
        beamSin_[laser] = std::sin(radians);
        beamCos_[laser] = std::cos(radians);
        beamElevation_[laser] = static_cast<float>(beamAngles_[laser] * kDegToRad);
    }
    logger_.debugStream() << "Lidar type " << model->name << (model->index == 2 ? "v2" : "")
                          << " activated";
    deviceInfo_->setDeviceProperty("model", model->name);
    deviceInfo_->publish(sensorName_);
    modelSelected_ = true;
    return true;
}

void UdpHdParserCore::parsePacket(const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (size < kMsopSize) {
        logger_.errorStream() << "Wrong packet size, expected: " << kMsopSize << " got: " << size;
        return;
    }
    parseLocked(data);
}

void UdpHdParserCore::parseLocked(const std::uint8_t* data)
{
    for (int b = 0; b < kBlocks; ++b) {
        // Azimuths are in hundredths of a degree, so 9000 turns them by 90 degrees. The modulo
        // keeps them within one turn, and the cloud boundary falls at a raw azimuth of 270
        // degrees.
        blockAzimuths_[b] =
            static_cast<std::uint16_t>((read16(data + kBlockSize * b + 2) + 9000) % kAzimuthUnits);
    }
    const bool dual = data[kReturnModeOffset] == kDualReturn;
    for (int b = 0; b < kBlocks; ++b) {
        int step;
        // The step is how far the lidar turns during one block. In dual mode it is taken between
        // blocks two apart, otherwise between neighbours. The last blocks have no successor, so
        // they reuse the difference leading up to them.
        if (dual) {
            step = b <= 9 ? blockAzimuths_[b + 2] - blockAzimuths_[b]
                          : blockAzimuths_[b] - blockAzimuths_[b - 2];
        } else {
            step = b <= 10 ? blockAzimuths_[b + 1] - blockAzimuths_[b]
                           : blockAzimuths_[11] - blockAzimuths_[10];
        }
        // The turn passed zero between the two blocks; adding a full turn makes the step positive
        // again.
        if (step < 0) {
            step += kAzimuthUnits;
        }
        const std::uint8_t* block = data + kBlockSize * b + 4;
        for (int f = 0; f < kFiringsPerBlock; ++f) {
            const int n = b * kFiringsPerBlock + f;
            // Spreads the step over the block in whole units: with a step of 40, firing 1 gets 40
            // / 32 = 1 and firing 16 gets 20. The sum can pass a full turn, hence the modulo.
            azimuths_[n] =
                static_cast<std::uint16_t>((blockAzimuths_[b] + f * step / 32) % kAzimuthUnits);
            const float metres = static_cast<float>(read16(block + 3 * f)) * 0.01f;
            distances_[n] = static_cast<float>(metres * kDistanceFactor);
            intensities_[n] = static_cast<float>(block[3 * f + 2]);
        }
    }
}

void UdpHdParserCore::appendPoints(int first, int last)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a model the beam tables are empty and laserCount_ is -1, so no firing could be
    // converted.
    if (laserCount_ <= 0) {
        return;
    }
    appendLocked(std::max(first, 0), std::min(last, kFirings));
}

void UdpHdParserCore::appendLocked(int first, int last)
{
    const float* cosT = TrigTables::cosT().data();
    const float* sinT = TrigTables::sinT().data();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float lens = lensOffset_;
    for (int n = first; n < last; ++n) {
        const float r = distances_[n];
        const auto range = static_cast<double>(r);
        // The lower bound is included and the upper one isn't. A raw 50 is 0.2 m and fails, as
        // does 0.
        if (range >= kMinRange && range < kMaxRange) {
            const int a = azimuths_[n];
            // Firings cycle through the lasers in order, which holds as long as ranges start on a
            // whole column.
            const int j = n % laserCount_;
            const int d = turnedAzimuth(modelIndex_, a);
            const int k = lensAzimuth(modelIndex_, a);
            const float horizontal = r * beamCos_[j];
            // The point is the lens position plus the beam. Each has its own azimuth, k for the
            // lens offset and d for the beam, and only the beam adds height.
            points_.emplace_back(
                UdpHdCart(lens * cosT[k] + horizontal * cosT[d],
                          lens * sinT[k] + horizontal * sinT[d], r * beamSin_[j]),
                UdpHdPolar{r, static_cast<float>(d * 0.01 * kDegToRad), beamElevation_[j]},
                UdpHdIntensity{intensities_[n]});
        } else {
            // A missing return still takes its place. Leaving it out would shift the later points
            // to wrong lasers and columns.
            points_.emplace_back(UdpHdCart(nan, nan, nan), UdpHdPolar{nan, nan, nan},
                                 UdpHdIntensity{nan});
        }
    }
}

UdpHdCloudPtr UdpHdParserCore::makeCloud(std::int64_t t)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (laserCount_ <= 0) {
        throw std::logic_error("No lidar model selected");
    }
    return makeCloudLocked(t);
}

// Leaves points_ as it is, so the caller has to clear it before collecting the next turn.
UdpHdCloudPtr UdpHdParserCore::makeCloudLocked(std::int64_t t)
{
    const std::size_t m = points_.size();
    const auto lasers = static_cast<std::size_t>(laserCount_);
    // Runs for sequence 0, 100, 200 and so on. A throw leaves sequence_ unchanged, so the next
    // cloud is checked too.
    if (sequence_ % 100 == 0 && (m == 0 || m % lasers != 0)) {
        logger_.warnStream() << "Somehow got UDP points [" << m << "] not a multiple of "
                             << laserCount_;
        throw std::logic_error("Cannot process wrongly sized pointcloud");
    }
    // Integer division drops an unfinished column: 70 points of 32 lasers give 2 columns and 64
    // points.
    const std::size_t columns = m / lasers;
    const std::size_t count = columns * lasers;
    // Every cloud asks for the largest size seen so far, so that the blocks
    // its columns hand back fit the next cloud.
    largestCloud_ = std::max(largestCloud_, count);

    auto cart = std::make_shared<kcl::vector<UdpHdCart>>(cartBlocks_);
    auto polar = std::make_shared<kcl::vector<UdpHdPolar>>(polarBlocks_);
    auto intensity = std::make_shared<kcl::vector<UdpHdIntensity>>(intensityBlocks_);
    cart->reserve(largestCloud_);
    polar->reserve(largestCloud_);
    intensity->reserve(largestCloud_);

    const UdpHdPoint* points = points_.data();
    const bool mirrored = modelIndex_ == 0;
    for (std::size_t row = 0; row < lasers; ++row) {
        const std::size_t laser = laserOfRow_[row];
        for (std::size_t i = 0; i < columns; ++i) {
            // Model index 0 is read backwards on both axes. With 4 columns, row 0 at i = 0 takes
            // points[3 * 32 + 31], laser 31 of the last column, at 15 degrees. Row 0 is thus the
            // highest beam for every model in the table.
            const UdpHdPoint& p = mirrored
                                      ? points[(columns - 1 - i) * lasers + (lasers - 1 - laser)]
                                      : points[i * lasers + laser];
            cart->emplace_back(p.get<UdpHdCart>());
            polar->emplace_back(p.get<UdpHdPolar>());
            intensity->emplace_back(p.get<UdpHdIntensity>());
        }
    }

    UdpHdHeader header;
    auto& dim = header.get<kcl::Dim<2, 0>>();
    dim[0] = static_cast<std::int64_t>(lasers);
    dim[1] = static_cast<std::int64_t>(columns);
    header.get<kcl::SensorID>().value = sensorName_;
    header.get<kcl::Sequence>().value = static_cast<std::int64_t>(sequence_);
    header.get<kcl::TimeStamp>().value = t;
    UdpHdCloud::storage_type storage(kcl::SoA::Column<UdpHdCart>(std::move(cart)),
                                     kcl::SoA::Column<UdpHdPolar>(std::move(polar)),
                                     kcl::SoA::Column<UdpHdIntensity>(std::move(intensity)));
    auto cloud = std::make_unique<UdpHdCloud>(std::move(header), std::move(storage));
    ++sequence_;
    return cloud;
}

bool UdpHdParserCore::checkPacketLocked(const std::uint8_t* data, std::size_t size) const
{
    // Must come first, as the marker loop reads at fixed offsets. Longer packets pass.
    if (size < kMsopSize) {
        logger_.errorStream() << "Wrong packet size, expected: " << kMsopSize << " got: " << size;
        return false;
    }
    for (int b = 0; b < kBlocks; ++b) {
        if (data[kBlockSize * b] != kBlockMarker0 || data[kBlockSize * b + 1] != kBlockMarker1) {
            logger_.errorStream() << "Packet block structure mismatch";
            return false;
        }
    }
    return true;
}

UdpHdCloudPtr
UdpHdParserCore::convert(const std::shared_ptr<const std::vector<std::uint8_t>>& packet)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The function is handed to hosts that may pass any bytes: check before
    // reading a fixed layout out of them.
    if (!packet) {
        logger_.errorStream() << "Wrong packet size, expected: " << kMsopSize << " got: " << 0;
        return nullptr;
    }
    const std::uint8_t* data = packet->data();
    if (!checkPacketLocked(data, packet->size())) {
        return nullptr;
    }
    try {
        if (!selectModelLocked(data, packet->size())) {
            return nullptr;
        }
        parseLocked(data);
        const std::int64_t now = steadyNowNs();
        // After more than a second the partial turn is dropped, and -1 makes this packet start a
        // new one without a wrap.
        if (now - cloudStart_ > kCloudTimeoutNs) {
            logger_.errorStream() << "It takes too long to collect the complete pointcloud";
            points_.clear();
            previousColumnAzimuth_ = -1;
            cloudStart_ = now;
        }
        // kFirings stands for no wrap found in this packet.
        int wrap = kFirings;
        for (int n = 0; n < kFirings; n += kFiringsPerBlock) {
            const int azimuth = azimuths_[n];
            // A falling azimuth marks a new turn, such as 35990 followed by 10. Equal values don't
            // count. Only the first firing of a block is compared, so the split falls between
            // blocks: a wrap at block 5 gives n = 160.
            if (previousColumnAzimuth_ != -1 && azimuth < previousColumnAzimuth_) {
                previousColumnAzimuth_ = azimuth;
                wrap = n;
                break;
            }
            previousColumnAzimuth_ = azimuth;
        }
        // Firings before the wrap finish the old turn. If the first block wraps, this adds nothing
        // and the cloud consists of earlier packets.
        appendLocked(0, wrap);
        if (wrap == kFirings) {
            return nullptr;
        }
        const std::int64_t t = steadyNowNs();
        cloudStart_ = lastPacketTime_ = t;
        UdpHdCloudPtr cloud = makeCloudLocked(t);
        // Order matters: the cloud has copied the points by now, and the firings after the wrap
        // must open an empty collection.
        points_.clear();
        appendLocked(wrap, kFirings);
        return cloud;
    } catch (const std::exception& error) {
        logger_.warnStream() << "convert: " << error.what();
    } catch (...) {
        logger_.errorStream() << "convert: unknown";
    }
    // Reached only after an exception. The collection may be incomplete or misaligned, so it is
    // dropped, and the host gets null instead of the exception.
    points_.clear();
    return nullptr;
}

int UdpHdParserCore::modelIndex() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modelIndex_;
}

bool UdpHdParserCore::modelSelected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return modelSelected_;
}

// Counts the clouds built so far, which is also the number the next one will carry.
std::uint64_t UdpHdParserCore::sequence() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sequence_;
}

std::size_t UdpHdParserCore::collectedPoints() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return points_.size();
}

} // namespace client
} // namespace korvanta
