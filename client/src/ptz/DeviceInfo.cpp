/*
 * Keeps camera configurations and reported states by ip and passes news about them to the
 * registered update entries. A new camera list is compared with the stored one before it replaces
 * it, and the differing value names then go to every entry of the camera. State texts take one of
 * two paths: positions are signalled to the newest entry, other states are stored for the lookups
 * by ip. The entries are held as raw pointers, so each has to be unregistered before it is
 * destroyed.
 */
#include "ptz/DeviceInfo.h"

#include "logging/UserDataFolder.h"
#include "ptz/CameraModelCache.h"
#include "ptz/DeviceInfoUpdateEntry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using tavrix_ui::constants::CAMERA_MODEL_CACHE_FILE;

namespace camera_data_model {

DeviceInfo* DeviceInfo::instance()
{
    // Never deleted, so the pointer stays usable until the process ends.
    static DeviceInfo* const info = new DeviceInfo(QString::fromStdString(userDataFolder()) +
                                                   QLatin1String(CAMERA_MODEL_CACHE_FILE));
    return info;
}

DeviceInfo::DeviceInfo(const QString& cachePath, QObject* parent)
    : QObject(parent), cachePath_(cachePath)
{
    // Problems with the cache file are reported through the status bar model, so the UI message
    // board has to exist by now.
    readCache();
}

std::optional<QVariantMap> DeviceInfo::cameraConfig(const QString& ip) const
{
    const auto found = cameraConfigs_.constFind(ip);
    // An absent result means the camera is not listed; a listed camera without values gives an
    // empty map instead.
    if (found == cameraConfigs_.cend()) {
        return std::nullopt;
    }
    return found.value().toMap();
}

namespace {

// Adds to changes, per camera in both maps, the names of the values of first
// that second lacks or holds otherwise. Values are compared as text (a list
// or map reads as empty); a value whose two texts are JSON objects is
// compared member by member, as "value.member".
void collectChanges(const QVariantMap& first, const QVariantMap& second, QVariantMap& changes)
{
    for (auto camera = first.cbegin(); camera != first.cend(); ++camera) {
        const auto other = second.constFind(camera.key());
        if (other == second.cend()) {
            continue;
        }
        const QVariantMap values = camera.value().toMap();
        const QVariantMap otherValues = other.value().toMap();
        // Starts from the names an earlier pass found, so that the insert below extends them
        // instead of replacing them.
        QVariantMap names = changes.value(camera.key()).toMap();
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            const auto otherValue = otherValues.constFind(value.key());
            if (otherValue == otherValues.cend()) {
                names.insert(value.key(), true);
                continue;
            }
            const QString text = value.value().toString();
            const QString otherText = otherValue.value().toString();
            const auto isObject = [](const QString& t) {
                return t.startsWith(QLatin1Char('{')) && t.endsWith(QLatin1Char('}'));
            };
            // When only one side looks like an object the texts differ, and the value is named as
            // a whole. With {"a":1,"b":2} against {"a":1,"b":3} under "x", only "x.b" is named.
            if (isObject(text) && isObject(otherText)) {
                const QJsonObject members = QJsonDocument::fromJson(text.toUtf8()).object();
                const QJsonObject otherMembers =
                    QJsonDocument::fromJson(otherText.toUtf8()).object();
                for (auto member = members.begin(); member != members.end(); ++member) {
                    const auto otherMember = otherMembers.constFind(member.key());
                    if (otherMember == otherMembers.constEnd() ||
                        otherMember.value() != member.value()) {
                        names.insert(value.key() + QLatin1Char('.') + member.key(), true);
                    }
                }
            } else if (text != otherText) {
                names.insert(value.key(), true);
            }
        }
        if (!names.isEmpty()) {
            changes.insert(camera.key(), names);
        }
    }
}

} // namespace

void DeviceInfo::setCamerasData(QVariantMap& cameras)
{
    QVariantMap changes;
    // One pass sees only the values of its first map, so both directions are needed. Going from
    // port 80 and user to port 81 and zone, the first pass names port and zone, the second adds
    // user.
    collectChanges(cameras, cameraConfigs_, changes);
    collectChanges(cameraConfigs_, cameras, changes);
    // Swapped before any entry is told, so a handler that reads cameraConfig() gets the new
    // values. The caller's map now holds the old list, hence the clear.
    cameraConfigs_.swap(cameras);
    cameras.clear();
    for (auto camera = changes.cbegin(); camera != changes.cend(); ++camera) {
        const QVariantMap names = camera.value().toMap();
        // Copied and guarded: a handler of the report may register, move or
        // destroy entries.
        QList<QPointer<DeviceInfoUpdateEntry>> entries;
        for (DeviceInfoUpdateEntry* entry : updateEntries_.values(camera.key())) {
            entries.append(entry);
        }
        for (const QPointer<DeviceInfoUpdateEntry>& entry : entries) {
            // Null when an earlier handler in this loop destroyed the entry.
            if (entry) {
                entry->setVarNames(names);
            }
        }
    }
}

void DeviceInfo::updatePtzState(const QString& ip, const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject state = document.isObject() ? document.object() : QJsonObject();
    const QJsonObject position = state.value(QStringLiteral("ptz_state")).toObject();
    // An empty or missing "ptz_state" falls through and is stored as an ordinary state. A
    // coordinate that is missing or not a number is sent as 0: pan 10 and tilt 5 alone give (10,
    // 5, 0).
    if (!position.isEmpty()) {
        if (DeviceInfoUpdateEntry* entry = updateEntry(ip)) {
            Q_EMIT entry->ptzUpdate(position.value(QStringLiteral("pan")).toDouble(),
                                    position.value(QStringLiteral("tilt")).toDouble(),
                                    position.value(QStringLiteral("zoom")).toDouble());
        }
        // Returns even without an entry, so a position never overwrites the stored state with its
        // device information.
        return;
    }
    cameraStates_.insert(ip, state.toVariantMap());
}

QVariantMap DeviceInfo::cameraDataByIp(const QString& ip) const { return cameraStates_.value(ip); }

QString DeviceInfo::cameraModelNameByIp(const QString& ip) const
{
    const QVariantMap device = cameraStates_.value(ip).value(QStringLiteral("device_info")).toMap();
    if (device.isEmpty()) {
        return QString();
    }
    // A missing part still leaves its space: "ACME" and "1.2" without a model give two spaces
    // between them.
    return device.value(QStringLiteral("manufacturer")).toString() + QLatin1Char(' ') +
           device.value(QStringLiteral("model")).toString() + QLatin1Char(' ') +
           device.value(QStringLiteral("firmware_ver")).toString();
}

DeviceInfoUpdateEntry* DeviceInfo::updateEntry(const QString& ip) const
{
    // For several values under one key, QMultiMap returns the one inserted last.
    return updateEntries_.value(ip, nullptr);
}

void DeviceInfo::registerEntry(const QString& ip, DeviceInfoUpdateEntry* entry)
{
    updateEntries_.insert(ip, entry);
}

void DeviceInfo::unregisterEntry(const QString& ip, DeviceInfoUpdateEntry* entry)
{
    // Removes only this entry's pairs; the camera's other entries stay, and the newest of them is
    // what updateEntry() returns next. The ip has to be the one used to register.
    updateEntries_.remove(ip, entry);
}

} // namespace camera_data_model
