#include "scene/ColorPickerModel.h"

namespace tavrix_ui {

ColorPickerModel* ColorPickerModel::instance()
{
    static ColorPickerModel* const model = new ColorPickerModel();
    return model;
}

ColorPickerModel::ColorPickerModel() = default;

int ColorPickerModel::rowCount(const QModelIndex&) const
{
    return 0;
}

QVariant ColorPickerModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

} // namespace tavrix_ui
