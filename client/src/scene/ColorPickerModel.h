#pragma once

#include "tavrix_client/TavrixClientTypes.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace tavrix_ui {

// One lidar of the colour list.
struct SensorColorItem
{
    QString ip;
    QString name;
    QString color; // a colour name such as "#ff0000"
    bool enabled = true;
};

// The per-lidar colours of the connected server (QML singleton
// "ColorPickerModel"): one row per lidar with its address, name, colour and
// visibility. New lidars take colours from a fixed list of 15; chosen colours
// are kept per server in the "SensorColorInfo" group of the client settings
// and announced to the point-cloud buffer through the three signals, as JSON
// (members "IP", "name", "color", "enabled").
//
// GUI thread only.
class ColorPickerModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList defaultColors READ defaultColors CONSTANT)
    Q_PROPERTY(int count READ count)

public:
    enum Roles { IpRole = Qt::UserRole + 1, NameRole, ColorRole, EnabledRole };

    // The process-wide model, created on first use without a parent.
    static ColorPickerModel* instance();

    // The 15 colours handed to new lidars, in order.
    static const QStringList& defaultColorList();
    // The 15 colours followed by "picker", the entry of a free colour choice.
    QStringList defaultColors() const;
    int count() const { return static_cast<int>(rows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    QHash<int, QByteArray> roleNames() const override;

    // The colour JSON of all rows, compact.
    QString toJson() const;

    Q_INVOKABLE void updateListItem(const QString& sensorName, const QVariant& colorValue);

public Q_SLOTS:
    void readColors(const QString& serverIp, const QString& serverPort);
    void publishColors();
    void saveColors();
    void sensorOriginsUpdate(const korvanta::tavrix::SensorInfoVector& sensorsInfo,
                             const QString& error);
    void clearList();

Q_SIGNALS:
    void customSensorColors(QJsonArray sensorColors);
    void customSensorColorUpdated(QJsonObject sensorColor);
    void updateSensorPointCloudVisibility(std::string sensorName, bool show);

private:
    struct KnownSensor
    {
        QString name;
        QString color;
    };

    ColorPickerModel();
    void loadColors(const QByteArray& text);
    void sortAndAnnounce();
    static QJsonObject toJsonObject(const SensorColorItem& item);

    std::vector<SensorColorItem> rows;
    QByteArray colorsJson;
    QString serverKey;
    std::map<QString, KnownSensor> knownSensors;
};

} // namespace tavrix_ui
