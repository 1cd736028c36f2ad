#pragma once

#include "scene/LineEntity.h"

#include <QString>

class TavrixPolygonEditor;

// A line with its own material from the scene's colour table (counter lines,
// camera lines), drawn in the root's opaque layer. A key without a material
// logs a warning and draws in the outline colour of the unknown class.
//
// GUI thread only.
class OwnColorLineEntity : public LineEntity
{
    Q_OBJECT

public:
    OwnColorLineEntity(TavrixPolygonEditor* root, Qt3DCore::QNode* parent, const QString& key,
                       int lineWidth);
    ~OwnColorLineEntity() override;
};
