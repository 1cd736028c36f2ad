#pragma once

#include "scene/LineEntity.h"

class TavrixPolygonEditor;

// A line whose material its owner hands in and may swap (the trail of a
// tracked object), drawn in the root's line layer with one colour for every
// vertex.
//
// GUI thread only.
class SharedColorLineEntity : public LineEntity
{
    Q_OBJECT

public:
    SharedColorLineEntity(TavrixPolygonEditor* root, Qt3DCore::QNode* parent,
                          Qt3DRender::QMaterial* material);
    ~SharedColorLineEntity() override;
};
