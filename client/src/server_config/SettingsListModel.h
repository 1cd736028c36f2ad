#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QVariant>

// What the two settings lists share: the rows whose edited value differs from
// the loaded one, which make changes pending until accepted, and a flat list
// of editable rows built from the settings document only (nothing inserts or
// removes rows from outside). The subclass owns the rows and counts them.
// GUI thread only.
class SettingsListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool changesPending READ changesPending NOTIFY changesPendingChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    virtual int count() const = 0;
    bool changesPending() const { return !changedRows_.isEmpty(); }

    // The edits were sent: the rows as they stand count as loaded.
    Q_INVOKABLE void acceptChanges();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The list is built from the document only: both do nothing.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

Q_SIGNALS:
    void changesPendingChanged(bool pending);

protected:
    // Whether index names one of the rows.
    bool isRow(const QModelIndex& index) const;
    // Notes an edit of row, telling the view when the pending changes turn
    // on or off.
    void recordEdit(int row, const QVariant& edited, const QVariant& original);
    const QSet<int>& changedRows() const { return changedRows_; }
    // Forgets the edits without a word; true when there were any.
    bool dropChangedRows();
    // Forgets the edits, telling the view when there were any.
    void clearChangedRows();

private:
    QSet<int> changedRows_;
};
