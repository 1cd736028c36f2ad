#include "scene/TavrixUIColorItem.h"

TavrixUIColorItem::TavrixUIColorItem(QObject* parent)
    : QObject(parent)
{
}

TavrixUIColorItem::~TavrixUIColorItem() = default;
