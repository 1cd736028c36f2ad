#pragma once

#include "scene/Tavrix3DShapeOutlined.h"

#include <boost/uuid/uuid.hpp>

#include <QList>

#include <memory>
#include <string>

namespace korvanta {
namespace filter {
namespace detection {
class Zone;
}
} // namespace filter
} // namespace korvanta

// The shape of one zone (event, exclusion, inclusion) or PTZ camera field of
// view (QML "ZoneShape"): an outlined prism over the zone's footprint,
// coloured by kind, with a name label and, while edited, a sphere on every
// vertex. It keeps the footprint saved when an edit began, so the edit can
// be undone.
//
// GUI thread only. Building handles and moving the last vertex hold the box
// buffers' mutex.
class Tavrix3DShapeZone : public Tavrix3DShapeOutlined
{
    Q_OBJECT

public:
    using ZonePtr = std::shared_ptr<korvanta::filter::detection::Zone3dBase>;

    Tavrix3DShapeZone();
    ~Tavrix3DShapeZone() override;

    // Also draws it: an edit is drawn whether or not stream data comes.
    void commitGeometry() override;
    bool canCommitGeometry() override;
    Qt3DRender::QLayer* layerFor(bool surface) override;
    void createParts(TavrixPolygonEditor* root, const ShapePartRequest& outlineRequest,
                     const ShapePartRequest& surfaceRequest) override;
    void setFlat(bool flat) override;
    float lineWidth() const override { return 1.5f; }

    virtual void setHandlesShown(bool shown);
    virtual bool handlesShown() const { return handlesShown_; }
    virtual bool isVertexEditing() const { return handlesShown_ && isFlat(); }

    // Stores the type and takes its material key ("unknown" for other types).
    void setZoneType(int type);
    int zoneType() const { return type_; }

    bool containsPoint(double x, double y) const;
    double zoneArea() const;
    boost::uuids::uuid zoneUuid() const;
    // Index of the footprint vertex nearest to (x, y) within 0.5, else -1.
    int nearestVertex(double x, double y) const;
    // Saves a copy of the footprint for commitZone2d.
    void beginEdit();
    // Puts the saved footprint back; false without zone or saved copy.
    bool commitZone2d();
    void showVertexHandles(bool show);
    Qt3DCore::QEntity* handleAt(float x, float y) const;
    void moveLastVertex(float x, float y);
    // A circular sector around (x, y); angles in degrees, a span <= 0 taken
    // as span + 360. Below a full turn the apex comes first.
    static Footprint makeSectorPolygon(double x, double y, double radius, double start,
                                       double span);

    const ZonePtr& zone() const { return zone_; }
    void setZone(const ZonePtr& zone) { zone_ = zone; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isSector() const { return isSector_; }
    void setSector(bool sector, float originX = 0.0f, float originY = 0.0f);
    const QList<Qt3DCore::QEntity*>& handles() const { return handles_; }

private:
    std::string name_;
    bool handlesShown_ = false;
    bool hidden_ = false;
    Qt3DCore::QEntity* handleContainer_ = nullptr;
    QList<Qt3DCore::QEntity*> handles_;
    ZonePtr zone_;
    std::shared_ptr<korvanta::filter::detection::Zone> editCopy_;
    int type_ = 0;
    bool isSector_ = false;
    float sectorOriginX_ = 0.0f;
    float sectorOriginY_ = 0.0f;
};
