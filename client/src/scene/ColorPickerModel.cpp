/*
 * Builds the colour rows from two sources: the JSON stored for a server and the sensor list
 * reported later. readColors fetches the text and sets the key, publishColors turns the text into
 * rows, and sensorOriginsUpdate rebuilds the rows when the sensors differ. Known names and colours
 * also sit in a map by address, which clearList leaves alone, so a rebuild after it finds the
 * colours again. saveColors writes under the key of the last readColors, which must therefore run
 * before publishing or saving.
 */
#include "scene/ColorPickerModel.h"

#include "settings/TavrixVisualizerSettings.h"

#include <QJsonDocument>

#include <algorithm>

namespace tavrix_ui {

namespace {

const QString LIDAR_TYPE = QStringLiteral("Lidar");

} // namespace

ColorPickerModel* ColorPickerModel::instance()
{
    // The initializer runs once and registers the metatypes before the model exists, so queued
    // signals and slots can carry the sensor list and std::string arguments.
    static ColorPickerModel* const model = [] {
        korvanta::tavrix::registerTavrixClientMetaTypes();
        qRegisterMetaType<std::string>("std::string");
        return new ColorPickerModel();
    }();
    return model;
}

ColorPickerModel::ColorPickerModel() = default;

const QStringList& ColorPickerModel::defaultColorList()
{
    static const QStringList colors{
        QStringLiteral("#50e3c2"), QStringLiteral("#ff0000"), QStringLiteral("#ffff00"),
        QStringLiteral("#800080"), QStringLiteral("#964b00"), QStringLiteral("#ff7f00"),
        QStringLiteral("#0033D6"), QStringLiteral("#00ffff"), QStringLiteral("#0b4cd3"),
        QStringLiteral("#1765d0"), QStringLiteral("#227ecd"), QStringLiteral("#2e98cb"),
        QStringLiteral("#45cac5"), QStringLiteral("#35dad5"), QStringLiteral("#ffffff")};
    return colors;
}

QStringList ColorPickerModel::defaultColors() const
{
    // "picker" is added to a copy: in the shared list it would be handed to a lidar as its colour.
    return defaultColorList() + QStringList{QStringLiteral("picker")};
}

int ColorPickerModel::rowCount(const QModelIndex&) const { return count(); }

QVariant ColorPickerModel::data(const QModelIndex& index, int role) const
{
    // The range is checked before the cast, which would turn a negative row into a huge index.
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return QVariant();
    }
    const SensorColorItem& item = rows[static_cast<size_t>(index.row())];
    switch (role) {
    case IpRole: return item.ip;
    case NameRole: {
        // The name in the map wins over the row's own, which serves only for an address the map
        // lacks.
        const auto known = knownSensors.find(item.ip);
        return known != knownSensors.end() ? known->second.name : item.name;
    }
    case ColorRole: return item.color;
    case EnabledRole: return item.enabled;
    default: return QVariant();
    }
}

bool ColorPickerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) {
        return false;
    }
    SensorColorItem& item = rows[static_cast<size_t>(index.row())];
    switch (role) {
    case IpRole: item.ip = value.toString(); break;
    case NameRole: item.name = value.toString(); break;
    case ColorRole: item.color = value.toString(); break;
    case EnabledRole: item.enabled = value.toBool(); break;
    default: return false;
    }
    // Listeners get the whole row, whichever role was changed.
    Q_EMIT customSensorColorUpdated(toJsonObject(item));
    return true;
}

Qt::ItemFlags ColorPickerModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Views cannot add or remove rows: these come from the stored colours and the sensor list.
bool ColorPickerModel::insertRows(int, int, const QModelIndex&) { return false; }

bool ColorPickerModel::removeRows(int, int, const QModelIndex&) { return false; }

QHash<int, QByteArray> ColorPickerModel::roleNames() const
{
    return {{IpRole, "IP"}, {NameRole, "name"}, {ColorRole, "color"}, {EnabledRole, "enabled"}};
}

QJsonObject ColorPickerModel::toJsonObject(const SensorColorItem& item)
{
    return QJsonObject{{QStringLiteral("IP"), item.ip},
                       {QStringLiteral("name"), item.name},
                       {QStringLiteral("color"), item.color},
                       {QStringLiteral("enabled"), item.enabled}};
}

QString ColorPickerModel::toJson() const
{
    QJsonArray array;
    for (const SensorColorItem& item : rows) {
        array.append(toJsonObject(item));
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void ColorPickerModel::readColors(const QString& serverIp, const QString& serverPort)
{
    // A port that is no port ("undefined", empty) names no server: nothing
    // stored under such a key is taken, and nothing is stored under it.
    bool isPort = false;
    // Decimal only, within 1 to 65535: "0", "65536" and "0x50" are all refused.
    const uint port = serverPort.toUInt(&isPort, 10);
    if (!isPort || port == 0 || port > 65535) {
        serverKey.clear();
        colorsJson.clear();
        return;
    }
    // Host and port together form the key, as in "host:7000", so two servers on one host keep
    // separate colours.
    serverKey = serverIp + QLatin1Char(':') + serverPort;
    colorsJson =
        korvanta::TavrixVisualizerSettings::getInstance()->getSensorColorInfo(serverKey).toUtf8();
}

void ColorPickerModel::publishColors()
{
    // With nothing stored, the present rows stay as they are.
    if (!colorsJson.isEmpty()) {
        loadColors(colorsJson);
    }
}

void ColorPickerModel::loadColors(const QByteArray& text)
{
    // Text that is not a JSON array leaves the list empty, and only the layout change is
    // announced.
    rows.clear();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (document.isArray()) {
        const QJsonArray array = document.array();
        // The full array goes out before the visibility signals of its single entries.
        Q_EMIT customSensorColors(array);
        for (const QJsonValue& element : array) {
            const QJsonObject object = element.toObject();
            // A missing or non-boolean "enabled" reads as false, so that lidar is hidden.
            SensorColorItem item{object.value(QStringLiteral("IP")).toString(),
                                 object.value(QStringLiteral("name")).toString(),
                                 object.value(QStringLiteral("color")).toString(),
                                 object.value(QStringLiteral("enabled")).toBool(false)};
            rows.push_back(item);
            // For a repeated address the last entry wins in the map, while each entry keeps its
            // row.
            knownSensors[item.ip] = KnownSensor{item.name, item.color};
            if (!item.enabled) {
                Q_EMIT updateSensorPointCloudVisibility(item.name.toStdString(), false);
            }
        }
    }
    sortAndAnnounce();
}

void ColorPickerModel::sortAndAnnounce()
{
    // Stable, so lidars with equal names keep the order they arrived in.
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const SensorColorItem& a, const SensorColorItem& b) { return a.name < b.name; });
    // An empty list has no first or last index to report.
    if (!rows.empty()) {
        Q_EMIT dataChanged(index(0), index(count() - 1));
    }
    Q_EMIT layoutChanged();
}

void ColorPickerModel::saveColors()
{
    // An empty list holds nothing to keep: saved after a disconnection had
    // cleared it, it would wipe the colours kept for that server.
    if (serverKey.isEmpty() || rows.empty()) {
        return;
    }
    korvanta::TavrixVisualizerSettings::getInstance()->setSensorColorInfo(serverKey, toJson());
}

void ColorPickerModel::sensorOriginsUpdate(const korvanta::tavrix::SensorInfoVector& sensorsInfo,
                                           const QString&)
{
    // Holds only lidars that are both reported and already known, with the new name and the old
    // colour.
    std::map<QString, KnownSensor> lidars;
    for (const auto& sensor : sensorsInfo) {
        const QString address = QString::fromStdString(sensor.host);
        const auto known = knownSensors.find(address);
        if (sensor.sensorType == LIDAR_TYPE.toStdString() && known != knownSensors.end()) {
            lidars[address] = KnownSensor{QString::fromStdString(sensor.name), known->second.color};
        }
    }
    // The list stays when the counts match and each row is found by address and name, in whatever
    // order. If one lidar is replaced by another the count is equal, but the old row is not found,
    // so the list is rebuilt.
    const bool unchanged =
        sensorsInfo.size() == rows.size() &&
        std::all_of(rows.begin(), rows.end(), [&lidars](const SensorColorItem& row) {
            const auto lidar = lidars.find(row.ip);
            return lidar != lidars.end() && lidar->second.name == row.name;
        });
    if (unchanged) {
        return;
    }
    // This drops lidars that are gone; new ones join the map in the loop below.
    knownSensors = std::move(lidars);
    rows.clear();
    const QStringList& palette = defaultColorList();
    for (const auto& sensor : sensorsInfo) {
        if (sensor.sensorType != LIDAR_TYPE.toStdString()) {
            continue;
        }
        const QString address = QString::fromStdString(sensor.host);
        const QString name = QString::fromStdString(sensor.name);
        // The position in the list picks the colour and wraps round: the 16th row gets index 15 %
        // 15 = 0, the first colour again. Sorting comes afterwards, so the choice follows the
        // reported order, not the names.
        QString color =
            palette.at(static_cast<int>(rows.size() % static_cast<size_t>(palette.size())));
        const auto known = knownSensors.find(address);
        if (known != knownSensors.end()) {
            color = known->second.color;
        } else {
            // Entered at once, so a second sensor at the same address gets the same colour.
            knownSensors[address] = KnownSensor{name, color};
        }
        rows.push_back(SensorColorItem{address, name, color, true});
        Q_EMIT customSensorColorUpdated(toJsonObject(rows.back()));
    }
    sortAndAnnounce();
}

void ColorPickerModel::updateListItem(const QString& sensorName, const QVariant& colorValue)
{
    // Rows are matched by name and the first match is taken; an unknown name changes nothing.
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&sensorName](const SensorColorItem& item) {
            return item.name == sensorName;
        });
    if (row == rows.end()) {
        return;
    }
    row->color = colorValue.toString();
    Q_EMIT customSensorColorUpdated(toJsonObject(*row));
    // The map must follow the row, or the next rebuild in sensorOriginsUpdate would bring back the
    // old colour.
    const auto known = knownSensors.find(row->ip);
    if (known != knownSensors.end()) {
        known->second.color = row->color;
    }
    // A row was found, so the list is not empty and both indices exist.
    Q_EMIT dataChanged(index(0), index(count() - 1));
    Q_EMIT layoutChanged();
    // Stores the whole list at once, so the choice does not depend on a later save.
    saveColors();
}

void ColorPickerModel::clearList()
{
    // A view showing the rows (the colour list) must hear that they are gone,
    // or it reads rows that no longer exist.
    beginResetModel();
    rows.clear();
    endResetModel();
}

} // namespace tavrix_ui
