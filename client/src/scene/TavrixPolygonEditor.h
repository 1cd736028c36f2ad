#pragma once

#include "scene/RootEntity.h"
#include "scene/Tavrix3DShapeZone.h"

#include <boost/uuid/uuid.hpp>

#include <QFont>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <zone_3d.pb.h>
#include <zone_detector/Point.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class PointcloudContext;

namespace korvanta {
namespace filter {
namespace detection {
class Zone3dTavrix;
}
} // namespace filter
} // namespace korvanta

namespace Qt3DRender {
class QCamera;
class QLayer;
class QMaterial;
} // namespace Qt3DRender

// The zone and camera field-of-view editor that the scene root derives from.
//
// It also keeps the zones the server knows, one zone shape per zone and per
// camera field of view: delivered lists, visibility per kind and per zone,
// the highlight and picking by point.
//
// Zone commands leave through the server context's command client (its
// addTavrixZone, editTavrixZone and removeTavrixZone); the client's answer
// comes back through the server context as zoneRejected.
//
// GUI thread only.
class TavrixPolygonEditor : public RootEntity
{
    Q_OBJECT
    Q_PROPERTY(bool zoneSelect READ zoneSelect WRITE setZoneSelect NOTIFY zoneSelectModeChanged)
    Q_PROPERTY(bool zoneRejected READ zoneRejected WRITE setZoneRejected NOTIFY zoneCancelled)
    Q_PROPERTY(bool zoneOpenMode READ zoneOpenMode NOTIFY zoneOpenModeChanged)
    Q_PROPERTY(ZoneVisibility zoneVisibility READ zoneVisibility WRITE setZoneVisibility NOTIFY
                   zoneVisibilityChanged)
    Q_PROPERTY(bool existingZoneOpen READ existingZoneOpen WRITE setExistingZoneOpen NOTIFY
                   existingZoneOpenChanged)
    Q_PROPERTY(Tavrix3DShapeZone* zoneHilited READ zoneHilited NOTIFY zoneHilitedChanged)
    Q_PROPERTY(bool zoneComplete READ zoneComplete NOTIFY zoneCompleted)
    Q_PROPERTY(bool zoneSelected READ zoneSelected NOTIFY zoneSelectedChanged)

public:
    // Bit (1 << t) stands for the zone backend's type t.
    enum class ZoneVisibility : int {
        NONE = 0,
        EVENTS = 1,
        EXCLUSIONS = 2,
        INCLUSIONS = 4,
        FOV = 8,
        ALL = 15
    };
    Q_ENUM(ZoneVisibility)

    // How the shapes' text labels look.
    struct LabelStyle
    {
        QFont font{QStringLiteral("Microsoft Sans Serif"), 11, 50, false};
        float rotation = 180.0f;
        float depth = 0.2f;
        QString text;
    };

    using ZonePtr = std::shared_ptr<korvanta::filter::detection::Zone3dTavrix>;
    // Zones by uuid, as the command client delivers them.
    using ZonesMap = std::map<boost::uuids::uuid, ZonePtr>;

    explicit TavrixPolygonEditor(Qt3DCore::QNode* parent = nullptr);
    ~TavrixPolygonEditor() override;

    // Finds the camera and the layers declared in QML; members found stay.
    virtual void findSceneObjects() = 0;

    PointcloudContext* serverContext() const { return context; }
    void setServerContext(PointcloudContext* serverContext) { context = serverContext; }

    bool zoneSelect() const { return zoneSelect_; }
    void setZoneSelect(bool on);
    bool zoneRejected() const { return zoneRejected_; }
    void setZoneRejected(bool rejected);
    bool zoneOpenMode() const { return zoneOpenMode_; }
    ZoneVisibility zoneVisibility() const { return zoneVisibility_; }
    // Re-applies the kinds whose bit changed (exclusions, inclusions, events).
    void setZoneVisibility(ZoneVisibility visibility);
    Tavrix3DShapeZone* zoneHilited() const { return zoneHilited_.data(); }
    bool zoneComplete() const { return !editShape || !editShape->zone(); }

    bool zoneSelected() const;

    // --- drawing and editing (world x, y of the ground, metres) ---

    Q_INVOKABLE void openTavrixZone(int type, Tavrix3DShapeZone* shape = nullptr);
    Q_INVOKABLE Tavrix3DShapeZone* editTavrixCameraFovPolygon(const QString& ip,
                                                              const QString& name);
    // A sector field of view around (x, y); angles in degrees, a distAngle
    // of 0 a full circle. open false (a camera list being shown) builds the
    // shape only: the zone being drawn or edited, the zone backend and
    // zoneOpenMode are left as they are.
    Q_INVOKABLE Tavrix3DShapeZone* editTavrixCameraFovSector(const QString& ip, const QString& name,
                                                             double x, double y, double radius,
                                                             double startAngle, double distAngle,
                                                             bool open = true);
    // Adds a vertex before the moving tail; a repeat of the last vertex or a
    // click whose edge would cross an earlier edge is ignored.
    Q_INVOKABLE void addTavrixZonePoint(float x, float y);
    Q_INVOKABLE void updateTavrixZoneTailPoint(float x, float y);
    Q_INVOKABLE void moveSelectedZone(float deltaX, float deltaY);
    Q_INVOKABLE bool withinEditZone(float x, float y) const;
    Q_INVOKABLE void undoLastAddedPoint();
    // Drops the tail; below three vertices the zone is abandoned, otherwise
    // closed and applied.
    Q_INVOKABLE void closeTavrixZone();
    Q_INVOKABLE void cancelTavrixZoneEdit();
    Q_INVOKABLE void deleteTavrixZone();
    // Sends the edited zone (new or changed); a field of view sends nothing.
    Q_INVOKABLE void applyTavrixZone();
    Q_INVOKABLE void selectTavrixZone(double x, double y);
    Q_INVOKABLE void selectTavrixZoneByName(const QString& name);
    Q_INVOKABLE void dismissTavrixZone();

    // --- zone-shape registry ---

    // Creates or updates the shape of zone's uuid: a closed prism when
    // shown, a flat outline with handles when edited. Unless edit, the
    // zone's name is taken in the zone backend.
    Tavrix3DShapeZone* createZoneShape(const ZonePtr& zone, int type, bool closed, bool edit);
    void applyEventZones(const ZonesMap& zones, bool replace);
    void applyExclusionZones(const ZonesMap& zones, bool replace);
    void applyInclusionZones(const ZonesMap& zones, bool replace);
    void applyZoneTypeVisibility(int type, ZoneVisibility bit, const ZonesMap& zones, bool replace,
                                 const std::function<void()>& after);
    // Shows a zone created or updated on the server (types 0 to 2); an
    // exclusion zone takes the zone backend's sensors.
    void showDeliveredZone(int type, const korvanta::tavrix::protobuf::QZone3D& message);
    // Erases the shape of a zone removed on the server; an edit of it ends
    // first.
    Q_INVOKABLE void removeZoneShape(int type, const QString& uuid);
    // Erases every zone shape but the cameras' fields of view (the zone
    // backend's clearing); an edit of one ends first.
    void clearZoneShapes();
    // Builds, replaces or (without force, for fewer than two distinct
    // vertices) removes a camera's field-of-view zone. An edit of a removed
    // field of view ends first.
    void setCameraFovZone(const boost::uuids::uuid& id, const QString& name,
                          const std::vector<QVector3D>& vertices, bool force);
    // The zone of the shape under uuid, without creating an entry.
    std::shared_ptr<korvanta::filter::detection::Zone3dBase> zoneByUuid(const QString& uuid) const;
    Q_INVOKABLE void selectZoneShapeByUuid(const QString& uuid);
    // The smallest visible zone containing (x, y); the lower uuid on equal
    // areas.
    Tavrix3DShapeZone* nearestZoneAt(double x, double y);
    // Schedules the highlight of the zone under point and commits changed
    // shape geometry.
    void selectZoneAt(bool& changed, const QPointF* point);
    void setHilitedZone(Tavrix3DShapeZone* shape);
    void forEachZoneShape(const std::function<void(Tavrix3DShapeZone&)>& function);
    // Forgets every zone and camera field of view a server delivered, with
    // their shapes; an edit or highlight of them ends first.
    void forgetServerZones();
    void notifyZoneListChanged();
    Q_INVOKABLE void hiliteTavrixZoneByName(const QString& name, bool hilite);
    Q_INVOKABLE void unHiliteSelectedZone();
    Q_INVOKABLE bool isZoneHidden(const QString& uuid) const;
    Q_INVOKABLE void setZoneHidden(const QString& uuid, bool on);
    Q_INVOKABLE void refreshZonesOnUi();
    // The 3-D view reports counter-line drawing, which suspends zone picking.
    Q_INVOKABLE void counterLineStarted(bool status) { counterLineActive = status; }

    // Makes shape the edited one and loads its zone into the zone backend.
    void setEditShape(Tavrix3DShapeZone* shape);
    Tavrix3DShapeZone* editedShape() const { return editShape; }
    const std::map<boost::uuids::uuid, Tavrix3DShapeZone>& shapes() const { return zoneShapes; }
    const ZonesMap& zonesOfType(int type) const { return zonesByType.at(std::size_t(type)); }
    bool existingZoneOpen() const { return existingZoneOpen_; }
    void setExistingZoneOpen(bool on);

    // Null once the view's camera is gone: the shapes' followers of its
    // changes run through the event loop, after it may be.
    QPointer<Qt3DRender::QCamera> camera;
    Qt3DRender::QMaterial* textMaterial = nullptr;
    Qt3DRender::QLayer* opaqueLayer = nullptr;
    Qt3DRender::QLayer* transparentLayer = nullptr;
    Qt3DRender::QLayer* lineLayer = nullptr;
    Qt3DRender::QLayer* textLayer = nullptr;
    LabelStyle labelStyle;
    bool counterLineActive = false;

Q_SIGNALS:
    void zoneSelectModeChanged(bool selectMode);
    void zoneCancelled(bool yes);
    void zoneOpenModeChanged(bool on);
    void zoneVisibilityChanged(TavrixPolygonEditor::ZoneVisibility visibility);
    void existingZoneOpenChanged(bool on);
    void zoneCompleted(bool yes);
    void zoneSelectedChanged(bool on);
    void zoneHilitedChanged(Tavrix3DShapeZone* zone);
    void editingMessage(QString message);
    void zoneEditStartFromMenu();

protected:
    // The commands to the server context's command client: addTavrixZone
    // for a new zone (added), editTavrixZone otherwise, and removeTavrixZone.
    // Without a server context that has a command client nothing leaves and
    // a warning is logged. Virtual so that tests can take the messages.
    virtual void sendZone(bool added, const korvanta::tavrix::protobuf::QZone3D& zone);
    virtual void sendZoneRemoval(int type, const QString& uuid);

    void setZoneOpenMode(bool on);
    Tavrix3DShapeZone* newZoneShape();
    void setEditPolygon(const std::vector<korvanta::filter::detection::Point>& vertices);
    std::vector<korvanta::filter::detection::Point> editVertices() const;
    void selectZone(Tavrix3DShapeZone* shape);
    void beginVertexEdit(Tavrix3DShapeZone* shape, int vertex);
    Tavrix3DShapeZone* editCameraFov(const QString& ip, const QString& name, bool open);

    // Erases the shapes under id; an edit or highlight of them ends first.
    bool eraseZoneShape(const boost::uuids::uuid& id);
    // The server's zone is about to replace the one shown under its uuid: a
    // preview of an edit of it is over, and a name the shown zone held and
    // the server's does not is no longer taken.
    void takeServerZone(const korvanta::filter::detection::Zone3dTavrix& zone);

    PointcloudContext* context = nullptr;
    std::vector<ZonesMap> zonesByType{4};
    bool sceneChanged = false;
    std::map<boost::uuids::uuid, Tavrix3DShapeZone> zoneShapes;
    QMap<QString, boost::uuids::uuid> cameraFovZoneIds;
    Tavrix3DShapeZone* editShape = nullptr;
    QPointer<Tavrix3DShapeZone> zoneHilited_;

private:
    bool zoneSelect_ = false;
    bool zoneRejected_ = false;
    bool zoneOpenMode_ = false;
    bool existingZoneOpen_ = false;
    ZoneVisibility zoneVisibility_ = ZoneVisibility::ALL;
};
