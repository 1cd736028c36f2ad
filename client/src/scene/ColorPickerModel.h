#pragma once

#include <QAbstractListModel>

namespace tavrix_ui {

// Placeholder of the per-lidar colour model (QML singleton
// "ColorPickerModel"): an empty list. The 3-D scene subsystem replaces this
// class in place.
class ColorPickerModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The process-wide model, created on first use without a parent.
    static ColorPickerModel* instance();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    ColorPickerModel();
};

} // namespace tavrix_ui
