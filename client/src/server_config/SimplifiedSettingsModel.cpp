#include "server_config/SimplifiedSettingsModel.h"

SimplifiedSettingsModel::SimplifiedSettingsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

SimplifiedSettingsModel::~SimplifiedSettingsModel() = default;

int SimplifiedSettingsModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant SimplifiedSettingsModel::data(const QModelIndex&, int) const
{
    return QVariant();
}
