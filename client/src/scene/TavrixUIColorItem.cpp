/*
 * Recolours the material its parent table holds under the item's key, so setShapeKey has to come
 * before setShapeColor; a repeated key signals nothing, while each colour written does, even an
 * unchanged one.
 */
#include "scene/TavrixUIColorItem.h"

#include "scene/Tavrix3DMaterials.h"

#include <QColor>

TavrixUIColorItem::TavrixUIColorItem(QObject* parent) : QObject(parent) {}

TavrixUIColorItem::~TavrixUIColorItem() = default;

void TavrixUIColorItem::setShapeKey(const QString& shapeKey)
{
    if (key != shapeKey) {
        key = shapeKey;
        Q_EMIT keyChanged();
    }
}

void TavrixUIColorItem::setShapeColor(const QString& shapeColor)
{
    if (auto* table = qobject_cast<Tavrix3DMaterials*>(parent())) {
        Tavrix3DMaterials::applyColor(table->material(key), QColor(shapeColor));
    }
    color = shapeColor;
    Q_EMIT colorChanged();
}
