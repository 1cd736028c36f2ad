#include "server_config/ServerInfoModel.h"

ServerInfoModel::ServerInfoModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

ServerInfoModel::~ServerInfoModel() = default;

int ServerInfoModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant ServerInfoModel::data(const QModelIndex&, int) const
{
    return QVariant();
}
