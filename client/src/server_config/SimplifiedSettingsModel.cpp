#include "server_config/SimplifiedSettingsModel.h"

SimplifiedSettingsModel::SimplifiedSettingsModel(QObject* parent) : QAbstractListModel(parent) {}

SimplifiedSettingsModel::~SimplifiedSettingsModel() = default;

int SimplifiedSettingsModel::rowCount(const QModelIndex&) const { return 0; }

QVariant SimplifiedSettingsModel::data(const QModelIndex&, int) const { return QVariant(); }

namespace {
TavrixRootEntity* g_rootEntity = nullptr;
}

void SimplifiedSettingsModel::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* SimplifiedSettingsModel::rootEntity() { return g_rootEntity; }
