#pragma once

#include "scene/Tavrix3DShape.h"

#include <tavrix_client/state/SectionInfo.h>

#include <QList>

namespace Qt3DCore {
class QComponent;
}

// The textured origin marker of one sensor, kept at a constant size on
// screen. Hidden markers park their components (the entity stays in the
// tree) and get them back in the same order.
//
// GUI thread only. All markers of the process share one texture loader.
class Tavrix3DShapeSensorOrigin : public Tavrix3DShape
{
public:
    using SensorRecord = korvanta::tavrix::grpc_client::state::SectionInfo<0>;

    Tavrix3DShapeSensorOrigin();
    ~Tavrix3DShapeSensorOrigin() override;

    // The shared texture loader, created with root as parent.
    static void createTextureLoader(TavrixPolygonEditor* root);
    void build(TavrixPolygonEditor* root, const SensorRecord& record);
    // Places the marker at the sensor's pose; a transform starting at the
    // frame "world" (exactly) is inverted first.
    void setPose(const SensorRecord& record);
    void setVisible(bool show);

    bool hasEntity() const { return transform_ != nullptr; }
    bool isVisible() const { return visible_; }
    Qt3DCore::QTransform* transform() const { return transform_; }
    QVector3D position() const { return position_; }
    const QList<Qt3DCore::QComponent*>& parkedComponents() const { return parked_; }

private:
    QPointer<Qt3DCore::QTransform> transform_;
    QVector3D position_;
    QList<Qt3DCore::QComponent*> parked_;
    bool visible_ = false;
};
