/*
 * Collects the newest cloud of each sensor and packs them into one position and one colour buffer
 * per frame. Clouds are stamped with their local arrival time, and commitFrame uses those stamps
 * to drop old ones before it copies points. While a hold is on, stamps and ages use the moment it
 * began, so nothing grows older. Colours, hidden sensors and the render mode arrive through slots
 * and take effect at the next commitFrame.
 */
#include "scene/TavrixPointcloudMapped.h"

#include "messages/UiMsgBoard.h"
#include "scene/ColorPickerModel.h"

#include <QThread>
#include <Qt3DRender/QAttribute>

#include <algorithm>
#include <chrono>
#include <cstring>

using korvanta::tavrix::messaging::UiMsgBoard;

namespace {

const QString RENDERING_KEY = QStringLiteral("POINTCLOUD_RENDERING");

// Colours are unsigned bytes in a buffer of their own; commitFrame writes four per point, in the
// order red, green, blue, alpha.
const LidarDataMapped::Layout POINTCLOUD_LAYOUT{
    positionAttributeSpec(),
    {GeometryAttributeSpec::Color, Qt3DRender::QAttribute::defaultColorAttributeName(),
     Qt3DRender::QAttribute::UnsignedByte, 1, 4, 0, false}};

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TavrixPointcloudMapped::TavrixPointcloudMapped() : LidarDataMapped(nullptr), clock_(&steadyNowNs)
{
    auto* model = tavrix_ui::ColorPickerModel::instance();
    connect(model, &tavrix_ui::ColorPickerModel::customSensorColors, this,
            &TavrixPointcloudMapped::setCustomSensorColors);
    connect(model, &tavrix_ui::ColorPickerModel::customSensorColorUpdated, this,
            &TavrixPointcloudMapped::setCustomSensorColor);
    connect(model, &tavrix_ui::ColorPickerModel::updateSensorPointCloudVisibility, this,
            &TavrixPointcloudMapped::updateSensorsToHide);
    // Without a board the mode stays at its initial SPLIT. The callback captures this, so the
    // destructor has to unsubscribe it.
    if (UiMsgBoard* board = UiMsgBoard::instance()) {
        board->subscribe(RENDERING_KEY, this,
                         [this](const QVariant& value) { setRenderMode(value); });
    }
}

TavrixPointcloudMapped::~TavrixPointcloudMapped()
{
    if (UiMsgBoard* board = UiMsgBoard::instance()) {
        board->unsubscribe(RENDERING_KEY, this);
    }
}

std::shared_ptr<TavrixPointcloudMapped> TavrixPointcloudMapped::makeShared()
{
    // std::make_shared takes no deleter, hence the plain new. The thread is compared at the moment
    // of the last release, not when the buffer is made.
    return std::shared_ptr<TavrixPointcloudMapped>(
        new TavrixPointcloudMapped(), [](TavrixPointcloudMapped* buffer) {
            if (buffer->thread() == QThread::currentThread()) {
                delete buffer;
            } else {
                buffer->deleteLater();
            }
        });
}

void TavrixPointcloudMapped::setClock(Clock clock)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // An empty function restores the steady clock. Stamps already stored are not converted, so a
    // clock with another origin changes the age of the clouds kept.
    clock_ = clock ? std::move(clock) : Clock(&steadyNowNs);
}

void TavrixPointcloudMapped::addCloud(StreamCloud&& cloud)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Read before the cloud is moved away below.
    const std::string sensor = cloud.header().get<korvanta::kcl::SensorID>().value;
    auto entry = std::make_unique<CloudEntry>();
    entry->cloud = std::move(cloud);
    entry->arrivalNs = heldNow();
    clouds_[sensor] = std::move(entry);
}

void TavrixPointcloudMapped::noteResultsTaken()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    resultsTakenNs_ = heldNow();
}

void TavrixPointcloudMapped::holdClouds(bool held)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A repeated call must not move the start of the hold or shift the stamps twice.
    if (held == held_) {
        return;
    }
    held_ = held;
    if (held) {
        heldSinceNs_ = clock_();
        return;
    }
    // Shifts the stamps by the length of the hold. A cloud that arrived at 1000 ms with a hold
    // from 1200 to 4200 ms is restamped 4000, so its age is 200 ms as when the hold began. One
    // added during the hold was stamped 1200 and becomes 4200, age 0.
    const std::int64_t heldNs = clock_() - heldSinceNs_;
    for (auto& entry : clouds_) {
        entry.second->arrivalNs += heldNs;
    }
    // Zero means that no results were taken yet and must stay zero.
    if (resultsTakenNs_ != 0) {
        resultsTakenNs_ += heldNs;
    }
}

// Drops outdated clouds and sums up the sizes in a first pass, then copies the visible clouds in a
// second. In HIDDEN mode it only empties the buffers: no cloud is dropped and framePeriod_ keeps
// its value.
void TavrixPointcloudMapped::commitFrame()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    vertices.clear();
    colors.clear();
    if (renderMode_ == HIDDEN) {
        return;
    }
    const std::int64_t now = heldNow();
    std::int64_t newest = resultsTakenNs_;
    for (const auto& entry : clouds_) {
        newest = std::max(newest, entry.second->arrivalNs);
    }
    // Ages are cut to whole milliseconds, so 500.9 ms counts as 500 and passes, while 501 ms is a
    // stall. Any recent cloud or taken result keeps the clouds of all sensors.
    const bool stalled = !clouds_.empty() && (now - newest) / 1000000 > MAX_CLOUD_AGE_MS;
    std::uint32_t ageSum = 0;
    std::size_t total = 0;
    for (auto it = clouds_.begin(); it != clouds_.end();) {
        const std::int64_t age = (now - it->second->arrivalNs) / 1000000;
        if (stalled || age > MAX_SENSOR_SILENCE_MS) {
            it = clouds_.erase(it);
            continue;
        }
        ageSum += static_cast<std::uint32_t>(age);
        total += it->second->cloud.size();
        ++it;
    }
    // Ages of 30, 50 and 70 ms give 150 / 3 = 50. A sum above zero implies at least one cloud,
    // which rules out a division by zero; otherwise the former value stays. Hidden sensors count
    // too.
    if (ageSum != 0) {
        framePeriod_ = static_cast<int>(ageSum / clouds_.size());
    }

    // Sized once, then filled block by block: a rebuild of 460,000 points
    // runs before every frame.
    vertices.resize(static_cast<int>(total * 12));
    // 460,000 points take 5,520,000 bytes of positions and 1,840,000 bytes of colours.
    colors.resize(static_cast<int>(total * 4));
    char* vertexOut = vertices.data();
    char* colorOut = colors.data();
    static_assert(sizeof(StreamCloudPoint) == 12, "points are copied as packed x, y, z floats");
    for (const auto& [sensor, entry] : clouds_) {
        // The cloud itself stays in clouds_, so a sensor shown again appears at the next rebuild
        // without waiting for new data.
        if (hiddenSensors_.count(sensor) != 0) {
            continue;
        }
        const auto& points = entry->cloud.get<StreamCloudPoint>();
        const std::size_t n = points.size();
        if (n == 0) {
            continue;
        }
        std::memcpy(vertexOut, points.data(), n * 12);
        vertexOut += n * 12;
        const QRgb rgba = colorForSensor(sensor);
        // Going through bytes fixes the memory order as red, green, blue, alpha on any byte order;
        // a QRgb copied directly would not. The four bytes are then repeated as one 32-bit word
        // per point.
        const unsigned char pixel[4] = {
            static_cast<unsigned char>(qRed(rgba)), static_cast<unsigned char>(qGreen(rgba)),
            static_cast<unsigned char>(qBlue(rgba)), static_cast<unsigned char>(qAlpha(rgba))};
        std::uint32_t word;
        std::memcpy(&word, pixel, 4);
        auto* words = reinterpret_cast<std::uint32_t*>(colorOut);
        std::fill(words, words + n, word);
        colorOut += n * 4;
    }
    // Hidden sensors were reserved for but not drawn.
    vertices.resize(static_cast<int>(vertexOut - vertices.data()));
    colors.resize(static_cast<int>(colorOut - colors.data()));
}

// Callers hold the mutex. Stamps and ages both come from here; holdClouds alone reads clock_
// directly, as it needs the real time.
std::int64_t TavrixPointcloudMapped::heldNow() const
{
    // Held, time stands where the hold began.
    return held_ ? heldSinceNs_ : clock_();
}

unsigned TavrixPointcloudMapped::framePeriod() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return framePeriod_ == 0 ? 100u : static_cast<unsigned>(framePeriod_);
}

const LidarDataMapped::Layout& TavrixPointcloudMapped::attributes() const
{
    return POINTCLOUD_LAYOUT;
}

int TavrixPointcloudMapped::vertexCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return vertices.size() / 12;
}

// Called with the mutex held. FUSED returns white without using up a palette entry. Otherwise a
// colour already stored wins, and a new sensor gets the next default, which is stored so that it
// keeps it.
QRgb TavrixPointcloudMapped::colorForSensor(const std::string& sensorId)
{
    if (renderMode_ == FUSED) {
        return QColor(Qt::white).rgba();
    }
    const auto chosen = sensorColors_.find(sensorId);
    if (chosen != sensorColors_.end()) {
        return chosen->second;
    }
    if (palette_.empty()) {
        for (const QString& name : tavrix_ui::ColorPickerModel::defaultColorList()) {
            palette_.emplace_back(name);
        }
    }
    // An empty palette cannot happen with the model's list; white keeps the
    // points visible rather than dividing by zero.
    QRgb color = QColor(Qt::white).rgba();
    if (!palette_.empty()) {
        // The index wraps: with a list of 8 colours, index 8 takes entry 0 again.
        QColor entry = palette_[paletteIndex_ % palette_.size()];
        entry.setAlpha(255);
        color = entry.rgba();
    }
    ++paletteIndex_;
    sensorColors_[sensorId] = color;
    return color;
}

void TavrixPointcloudMapped::setCustomSensorColors(const QJsonArray& colors)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Sensors missing from the array lose their colour too and get a new default when next drawn;
    // paletteIndex_ runs on. Each call below locks the recursive mutex again.
    sensorColors_.clear();
    for (const QJsonValue& value : colors) {
        setCustomSensorColor(value.toObject());
    }
}

void TavrixPointcloudMapped::setCustomSensorColor(const QJsonObject& object)
{
    const QString name = object.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
        return;
    }
    const QString text = object.value(QStringLiteral("color")).toString();
    const bool enabled = object.value(QStringLiteral("enabled")).toBool(false);
    // Black stands for an entry that is disabled, lacks "enabled" or has an unreadable colour
    // text.
    QColor color(Qt::black);
    if (enabled) {
        color = QColor(text);
        if (!color.isValid()) {
            color = QColor(Qt::black);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    sensorColors_[name.toStdString()] = color.rgba();
}

void TavrixPointcloudMapped::updateSensorsToHide(const std::string& sensorName, bool show)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (show) {
        hiddenSensors_.erase(sensorName);
    } else {
        hiddenSensors_.insert(sensorName);
    }
}

void TavrixPointcloudMapped::setRenderMode(const QVariant& mode)
{
    // The match is by exact text: "split" gives FUSED, and so does the number 1, although SPLIT
    // has that value. A value that cannot become text does the same.
    const QString text = mode.canConvert<QString>() ? mode.toString() : QString();
    int value = FUSED;
    if (text == QLatin1String("SPLIT")) {
        value = SPLIT;
    } else if (text == QLatin1String("HIDDEN")) {
        value = HIDDEN;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    renderMode_ = value;
}
