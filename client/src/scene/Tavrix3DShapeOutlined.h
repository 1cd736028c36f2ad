#pragma once

#include "scene/Tavrix3DShape.h"

#include <QFont>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QGeometryRenderer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CommonGeometry;
class LidarDataMapped;
class TavrixOutlinedBoxMapped;

namespace Qt3DCore {
class QComponent;
}
namespace Qt3DRender {
class QCamera;
class QMaterial;
} // namespace Qt3DRender
namespace korvanta {
namespace filter {
namespace detection {
class Zone3dBase;
}
} // namespace filter
} // namespace korvanta

// One part of an outlined shape: lines for the outline, triangles for the
// surface, and whether the label comes with it.
struct ShapePartRequest
{
    Qt3DRender::QGeometryRenderer::PrimitiveType primitiveType =
        Qt3DRender::QGeometryRenderer::Lines;
    QString labelText;
    bool showLabel = false;
};

// A prism drawn as an outline part (lines) and a translucent surface part
// (triangles) from a footprint and a height band, with an optional text
// label that faces the camera and keeps its size on screen. The geometry
// comes from the shape's box buffers (TavrixOutlinedBoxMapped).
//
// GUI thread only. Parts are built once (createParts / createOutline) and
// live until the shape goes; the footprint and heights reach the shape's
// buffers on commitGeometry, and its geometries with the next stream take,
// or at once where the shape draws its commits itself (zones, tracked
// objects).
class Tavrix3DShapeOutlined : public Tavrix3DShape
{
public:
    using Footprint = std::vector<QVector3D>;
    // Nanoseconds of a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    Tavrix3DShapeOutlined();
    ~Tavrix3DShapeOutlined() override;

    void commitGeometry() override;
    void setMaterial(const QString& key, bool apply) override;

    virtual void createOutline(TavrixPolygonEditor* root, const ShapePartRequest& outlineRequest);
    virtual void createParts(TavrixPolygonEditor* root, const ShapePartRequest& outlineRequest,
                             const ShapePartRequest& surfaceRequest);
    // Takes a polygon footprint and the height band of zone (a band higher
    // than the invalid zone height is drawn with the default display height).
    virtual void
    updateFromZone(const std::shared_ptr<korvanta::filter::detection::Zone3dBase>& zone);
    // Stores the holder's flat flag once a part exists.
    virtual void setFlat(bool flat);
    virtual bool isFlat() const;
    virtual Qt3DCore::QEntity* createPartEntity(TavrixPolygonEditor* root,
                                                const std::shared_ptr<LidarDataMapped>& buffer,
                                                const ShapePartRequest& request,
                                                Qt3DCore::QComponent* extra);
    virtual bool isDynamicGeometry() const { return true; }
    virtual float lineWidth() const { return 2.5f; }

    // Stores the heights and the points at the bottom height; returns their
    // bounding rectangle.
    QRectF setVertices(const Footprint& points, float bottom, float top);
    QRectF setVertices(const QPolygonF& points, float bottom, float top);

    bool hasOutline() const { return outline_ != nullptr; }
    void setEnabled(bool on);
    void showLabel(bool show);
    void setLabelText(const QString& text);
    void setLabelScale(float factor);
    float labelScale() const { return 3.0f * labelScaleFactor_; }
    void setHighlighted(bool on);
    Qt3DRender::QMaterial* outlineMaterial() const;
    bool bufferFlag() const;
    void setBufferFlag(bool closed);
    void faceCamera(Qt3DRender::QCamera* camera);

    Footprint footprint() const { return vertices_; }
    float bottom() const { return bottom_; }
    float top() const { return top_; }
    const QString& labelText() const { return labelText_; }
    // Where the label stands: the middle of its text for a zone's name.
    QVector3D labelPosition() const { return labelPosition_; }
    Qt3DCore::QEntity* outlinePart() const { return outline_; }
    Qt3DCore::QEntity* surfacePart() const { return surface_; }
    Qt3DCore::QEntity* label() const { return label_; }
    const std::shared_ptr<TavrixOutlinedBoxMapped>& holder() const { return holder_; }
    std::int64_t lastUpdate() const { return lastUpdate_; }
    std::uint16_t lifetime() const { return lifetime_; }
    void setLifetime(std::uint16_t ms) { lifetime_ = ms; }

    // The clock of lastUpdate; tests replace it, an empty function restores
    // the steady clock.
    static void setClock(Clock clock);
    static std::int64_t now();

protected:
    void applyMaterial(Qt3DCore::QEntity* part, bool surface, Qt3DRender::QMaterial* material,
                       bool replace);
    void createLabel(Qt3DCore::QEntity* parent);
    // Hands the holder's buffers to the parts' geometries now, rather than
    // with the next stream take: the change asks the view for a frame.
    void pushGeometry();
    // Keeps the label facing the camera and sized for its lens.
    void followCamera(Qt3DRender::QCamera* camera);
    // The middle of the label's text in the units of its mesh; null without
    // a label or text.
    QVector3D labelCentre() const;

    std::shared_ptr<TavrixOutlinedBoxMapped> holder_;
    QString labelText_;
    QPointer<Qt3DCore::QEntity> outline_;
    QPointer<Qt3DCore::QEntity> surface_;
    QPointer<Qt3DCore::QTransform> labelTransform_;
    QPointer<Qt3DCore::QEntity> label_;
    Footprint vertices_;
    CommonGeometry* firstGeometry_ = nullptr;
    QVector3D labelPosition_;
    // Whether the label's middle, rather than its start, stands at
    // labelPosition_.
    bool labelCentred_ = false;
    // The middle of the last text measured, kept: a camera turn places every
    // name again.
    mutable QString labelCentreText_;
    mutable QFont labelCentreFont_;
    mutable QVector3D labelCentre_;
    std::int64_t lastUpdate_ = 0;
    std::uint16_t lifetime_ = 0;
    // Whether a part whose key has no material is drawn with the material of
    // the class "unknown" (tracked objects) or left bare (zones).
    bool unknownMaterialFallback_ = false;
    float bottom_ = 0.0f;
    float top_ = 0.0f;
    float labelScaleFactor_ = 0.025f;
};
