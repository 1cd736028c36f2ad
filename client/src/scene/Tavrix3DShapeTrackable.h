#pragma once

#include "scene/CameraLineEntity.h"
#include "scene/SharedColorLineEntity.h"
#include "scene/Tavrix3DShapeOutlined.h"

#include "stream/Trackables.h"

#include <QPointer>

#include <map>
#include <memory>

// The box of one tracked object: its footprint (length by width about the
// centroid, turned by the heading) between the bottom and top of the object,
// with a trail of its past centroids and a line to the PTZ camera that
// follows it. Boxes are recycled for new track ids once idle for 500 ms.
//
// GUI thread only.
class Tavrix3DShapeTrackable : public Tavrix3DShapeOutlined
{
public:
    using Boxes = std::map<korvanta::tavrix::TrackableID, std::shared_ptr<Tavrix3DShapeTrackable>>;

    Tavrix3DShapeTrackable();
    ~Tavrix3DShapeTrackable() override;

    // Also draws it: the box stands, in the frame being prepared, where its
    // label stands.
    void commitGeometry() override;
    void setMaterial(const QString& key, bool apply) override;
    Qt3DCore::QEntity* createPartEntity(TavrixPolygonEditor* root,
                                        const std::shared_ptr<LidarDataMapped>& buffer,
                                        const ShapePartRequest& request,
                                        Qt3DCore::QComponent* extra) override;
    float lineWidth() const override { return 1.0f; }

    // The box kept for id, else one recycled from an entry idle for more than
    // 500 ms (found from a cursor that remembers where the last search
    // stopped), else a new one. existing tells whether it was id's already.
    static std::shared_ptr<Tavrix3DShapeTrackable>
    shapeForId(Boxes& boxes, korvanta::tavrix::TrackableID id, bool& existing);
    static void resetRecycling();

    // Takes the object's footprint, heights, trail point and camera line;
    // highlights the box and drops the hit point when the point lies inside
    // the footprint.
    void update(const Trackables::Entry& object, std::unique_ptr<QPointF>& pendingHit);

    SharedColorLineEntity* trail() const { return trail_; }
    CameraLineEntity* cameraLine() const { return cameraLine_; }

private:
    QPointer<SharedColorLineEntity> trail_;
    QPointer<CameraLineEntity> cameraLine_;
};
