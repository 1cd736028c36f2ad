/*
 * Keeps the set of edited rows for lists whose rows a subclass stores, and signals when an edit
 * changes that set or it is cleared. Edits come in through recordEdit; acceptChanges and
 * clearChangedRows both empty the set, the first with a signal even when it was empty already.
 */
#include "server_config/SettingsListModel.h"

#include "server_config/SettingValues.h"

void SettingsListModel::acceptChanges()
{
    changedRows_.clear();
    Q_EMIT changesPendingChanged(false);
}

int SettingsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

Qt::ItemFlags SettingsListModel::flags(const QModelIndex& index) const
{
    // The list itself (the root) is no item.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool SettingsListModel::insertRows(int, int, const QModelIndex&) { return true; }

bool SettingsListModel::removeRows(int, int, const QModelIndex&) { return true; }

bool SettingsListModel::isRow(const QModelIndex& index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < count();
}

void SettingsListModel::recordEdit(int row, const QVariant& edited, const QVariant& original)
{
    // The signal follows each change in size, so a second edited row sends true again.
    if (setting_values::recordEdit(changedRows_, row, edited, original)) {
        Q_EMIT changesPendingChanged(!changedRows_.isEmpty());
    }
}

bool SettingsListModel::dropChangedRows()
{
    const bool had = !changedRows_.isEmpty();
    changedRows_.clear();
    return had;
}

void SettingsListModel::clearChangedRows()
{
    if (dropChangedRows()) {
        Q_EMIT changesPendingChanged(false);
    }
}
