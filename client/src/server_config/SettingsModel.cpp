#include "server_config/SettingsModel.h"

SettingsModel::SettingsModel(QObject* parent) : QAbstractListModel(parent) {}

SettingsModel::~SettingsModel() = default;

int SettingsModel::rowCount(const QModelIndex&) const { return 0; }

QVariant SettingsModel::data(const QModelIndex&, int) const { return QVariant(); }
