/*
 * Runs the scene's tracked objects from stored set to labelled box, and answers clicks on them. A
 * decoded set waits in `trackables_` until updateTrackableShapes moves it out and builds or
 * updates the boxes in `trackableShapes_`; refreshTrackableIds then drops idle boxes and
 * republishes the id list. A click waits in `pendingHitPoint_` and is offered to the objects
 * first, so zone selection gets it only when no object took it. That makes the order of the two
 * passes matter: shapes first, ids second.
 */
#include "scene/TavrixRootEntity.h"

#include "qml/QmlModule.h"
#include "scene/Tavrix3DMaterials.h"
#include "server_context/PointcloudContext.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <tavrix_types/Classification.h>

#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QViewport>
#include <QtDebug>
#include <QtQml>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The text and the id are joined before streaming, so they print as one item, such as "HIT
// TRACKABLE 42"; only x and y are logged, the plane in which hits are measured.
void logHit(const char* what, korvanta::tavrix::TrackableID id, const QVector3D& center)
{
    qInfo().noquote() << QLatin1String(what) + QString::number(id.id) << "AT x:" << center.x()
                      << "y:" << center.y();
}

// The key of an object's materials: its class name. A class value that the
// class tree does not name (a child's bit without its parents', say) has no
// colours and is drawn as "unknown"; the log says so once per value, not for
// every object of every frame.
QString materialKeyOf(const korvanta::tavrix::Classification& classification)
{
    const std::string name = classification.name();
    static const std::string UNNAMED = "<invalid>";
    if (name == UNNAMED) {
        // This set is shared by all calls and has no lock, which holds as long as only the GUI
        // pass builds keys. It gains one entry per distinct unnamed value.
        static QSet<unsigned long> told;
        const unsigned long bits = classification.to_ulong();
        if (!told.contains(bits)) {
            told.insert(bits);
            qWarning().noquote() << QStringLiteral("Tracked objects of class 0x%1 have no class "
                                                   "name: drawn as \"unknown\"")
                                        .arg(bits, 4, 16, QLatin1Char('0'));
        }
    }
    return QString::fromStdString(name);
}

template <typename T>
T* findLayer(Qt3DCore::QNode* root, const char* name)
{
    // The name is matched against the object name; the result is null when no descendant of that
    // type carries it.
    return root->findChild<T*>(QLatin1String(name), Qt::FindChildrenRecursively);
}

} // namespace

TavrixRootEntity::TavrixRootEntity(Qt3DCore::QNode* parent) : TavrixPolygonEditor(parent)
{
    // The models that place their own entities in the scene or reach the
    // zone editor find the root through these registrations.
    tavrix_ui::ZoneBackend::set_rootEntity(this);
    tavrix_ui::TavrixCounterLines::set_rootEntity(this);
    Tavrix3DShapeSensorOrigin::createTextureLoader(this);
    TavrixWorldAxis::createTextureLoader(this);

    auto* table = new Tavrix3DMaterials(this);
    materials = table;
    textMaterial = table->shapeMaterial(QStringLiteral("TEXT"), Tavrix3DMaterials::Outline, false);
    // Text must have a material, so without a "TEXT" shape entry it borrows that of the unknown
    // class.
    if (!textMaterial) {
        textMaterial = table->classMaterial(korvanta::tavrix::Classification::unknown,
                                            Tavrix3DMaterials::Outline, true);
    }
    qmlRegisterType<Tavrix3DMaterials>(qml_module::NAME, qml_module::MAJOR, qml_module::MINOR,
                                       "Tavrix3DMaterials");
    trackIdShow_ = true;
}

TavrixRootEntity::~TavrixRootEntity()
{
    // A registration left behind would let a later zone push or model call
    // reach a destroyed root.
    if (tavrix_ui::ZoneBackend::rootEntity() == this) {
        tavrix_ui::ZoneBackend::set_rootEntity(nullptr);
    }
    if (tavrix_ui::TavrixCounterLines::rootEntity() == this) {
        tavrix_ui::TavrixCounterLines::set_rootEntity(nullptr);
    }
}

Tavrix3DMaterials* TavrixRootEntity::qt3DMaterials() const
{
    // The cast is unchecked and relies on the constructor having stored a Tavrix3DMaterials here.
    return static_cast<Tavrix3DMaterials*>(materials);
}

void TavrixRootEntity::setTrackIdShow(bool show)
{
    // Returning on an unchanged value keeps two-way QML bindings from looping. Boxes built later
    // take the flag through createParts.
    if (show == trackIdShow_) {
        return;
    }
    trackIdShow_ = show;
    for (auto& entry : trackableShapes_) {
        if (entry.second) {
            entry.second->showLabel(show);
        }
    }
    Q_EMIT trackIdShowChanged(show);
}

void TavrixRootEntity::findSceneObjects()
{
    // Only null pointers are looked up, so the call can be repeated while QML is still creating
    // objects, and what was found earlier stays. A null name matches any object of the type.
    if (!viewport) {
        viewport = findChild<Qt3DRender::QViewport*>(QString(), Qt::FindChildrenRecursively);
    }
    if (!camera) {
        camera = findChild<Qt3DRender::QCamera*>(QString(), Qt::FindChildrenRecursively);
    }
    if (!textLayer) {
        textLayer = findLayer<Qt3DRender::QLayer>(this, "textLayer");
    }
    if (!lineLayer) {
        lineLayer = findLayer<Qt3DRender::QLayer>(this, "lineLayer");
    }
    if (!transparentLayer) {
        transparentLayer = findLayer<Qt3DRender::QLayer>(this, "transparentLayer");
    }
    if (!opaqueLayer) {
        opaqueLayer = findLayer<Qt3DRender::QLayer>(this, "opaqueLayer");
    }
}

QRect TavrixRootEntity::viewportPixelRect() const
{
    if (!viewport) {
        qWarning() << "Viewport not available";
        return QRect();
    }
    if (!context) {
        qWarning() << "Point cloud context not available";
        return QRect();
    }
    const QQuickWindow* window = context->window();
    if (!window) {
        return QRect();
    }
    const QRectF normalized = viewport->normalizedRect();
    // The rectangle starts at 0,0 whatever the viewport's own offset, and fractions are cut: a
    // 1001 pixel wide window with a normalized width of 0.5 gives 500.
    return QRect(0, 0, int(window->width() * normalized.width()),
                 int(window->height() * normalized.height()));
}

// --- tracked objects ---

void TavrixRootEntity::setTrackables(Trackables& set)
{
    std::lock_guard<std::mutex> lock(trackablesMutex);
    // The caller's set is moved from, so its content must not be relied on afterwards.
    trackables_ = std::move(set);
}

void TavrixRootEntity::clearTrackables()
{
    // Only the set still waiting is dropped; boxes already built stay until they expire or
    // forgetTrackables removes them.
    std::lock_guard<std::mutex> lock(trackablesMutex);
    trackables_ = Trackables();
}

void TavrixRootEntity::forgetTrackables()
{
    // This takes and releases the mutex itself, so forgetTrackables must not be called with
    // `trackablesMutex` held.
    clearTrackables();
    pendingHitPoint_.reset();
    trackableShapes_.clear();
    if (!trackableIdSet_.empty()) {
        trackableIdSet_.clear();
        Q_EMIT trackableIdsChanged();
    }
}

void TavrixRootEntity::updateTrackableShapes()
{
    Trackables set;
    {
        std::lock_guard<std::mutex> lock(trackablesMutex);
        set = std::move(trackables_);
        // A moved-from set has no guaranteed content; the explicit reset keeps the next pass from
        // handling the same objects again.
        trackables_ = Trackables();
    }
    Tavrix3DShapeTrackable::resetRecycling();
    // An empty set leaves the boxes as they are; they go once their lifetime runs out in
    // refreshTrackableIds.
    if (!set.empty()) {
        std::int64_t hitId = -1;
        double best = std::numeric_limits<double>::max();
        QVector3D hitCenter;
        for (const Trackables::Entry object : set) {
            bool existing = false;
            auto box = Tavrix3DShapeTrackable::shapeForId(trackableShapes_, object.id, existing);
            const QString key = materialKeyOf(object.classification);
            const QString label = QString::number(object.id.id);
            if (box->hasOutline()) {
                box->setMaterial(key, true);
                // A box that has its parts but was not yet this id's would otherwise keep showing
                // its earlier label.
                if (!existing) {
                    box->setLabelText(label);
                }
            } else {
                box->setMaterial(key, false);
                box->createParts(this, {Qt3DRender::QGeometryRenderer::Lines, label, trackIdShow_},
                                 {Qt3DRender::QGeometryRenderer::Triangles, QString(), false});
                box->setLabelScale(0.016f);
            }
            // The point is copied first because update may consume `pendingHitPoint_`; a point
            // that was there before and is gone after means this box was hit directly.
            const bool hadPoint = pendingHitPoint_ != nullptr;
            const QPointF point = hadPoint ? *pendingHitPoint_ : QPointF();
            box->update(object, pendingHitPoint_);
            // The label moved with this take: the box follows in the same
            // frame, not with the next take (a new box was a label alone).
            box->commitGeometry();
            const auto& s = object.state;
            const QVector3D center(s.centroid.x(), s.centroid.y(), s.centroid.z());
            if (!hadPoint) {
                continue;
            }
            if (!pendingHitPoint_) {
                logHit("HIT TRACKABLE ", object.id, center);
                // A direct hit overrides any nearer-centre candidate found so far, and with the
                // point gone the remaining objects skip the test.
                lastHitTrackableCenter_ = center;
                hitId = std::int64_t(object.id.id);
                continue;
            }
            // The reach grows with the object: 4 by 2 by 1.5 gives 6, while 0.5 in every dimension
            // gives 0.75 and is raised to 1. Reach is tested per axis, but candidates compete by
            // straight distance, and the first one wins a tie.
            const double r = std::max(
                1.0, 1.5 * std::max({double(s.length), double(s.width), double(s.height)}));
            const double dx = std::abs(point.x() - center.x());
            const double dy = std::abs(point.y() - center.y());
            if (dx <= r && dy <= r) {
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < best) {
                    best = d;
                    hitId = std::int64_t(object.id.id);
                    hitCenter = center;
                }
            }
        }
        if (hitId != -1) {
            // The point is still pending, so no box was hit directly and the closest candidate
            // takes the click. Resetting it stops refreshTrackableIds from also selecting a zone
            // with the same click.
            if (pendingHitPoint_) {
                lastHitTrackableCenter_ = hitCenter;
                logHit("HIT CLOSEST TRACKABLE ",
                       korvanta::tavrix::TrackableID(std::uint64_t(hitId)), hitCenter);
                const auto found =
                    trackableShapes_.find(korvanta::tavrix::TrackableID(std::uint64_t(hitId)));
                if (found != trackableShapes_.end() && found->second) {
                    found->second->setHighlighted(true);
                }
                pendingHitPoint_.reset();
            }
            Q_EMIT trackableHit(int(hitId), lastHitTrackableCenter_);
        }
    }
}

void TavrixRootEntity::refreshTrackableIds(bool skipPrune)
{
    if (!skipPrune) {
        const std::int64_t now = Tavrix3DShapeOutlined::now();
        for (auto it = trackableShapes_.begin(); it != trackableShapes_.end();) {
            const auto& box = it->second;
            // The age is divided by a million before the comparison: with a lifetime of 500, a
            // difference of 500,999,999 gives 500 and the box stays, while 501,000,000 removes it.
            // A lifetime of 0 never expires.
            const bool expired = !box || (box->lifetime() != 0 &&
                                          box->lifetime() < (now - box->lastUpdate()) / 1'000'000);
            it = expired ? trackableShapes_.erase(it) : std::next(it);
        }
        if (updateTrackableIds_) {
            // Equal sizes are checked first so that `a` cannot run past the end while both
            // containers are walked in step.
            bool same = trackableIdSet_.size() == trackableShapes_.size();
            if (same) {
                auto a = trackableIdSet_.begin();
                for (const auto& entry : trackableShapes_) {
                    if (*a++ != entry.first) {
                        same = false;
                        break;
                    }
                }
            }
            if (!same) {
                trackableIdSet_.clear();
                for (const auto& entry : trackableShapes_) {
                    trackableIdSet_.insert(entry.first);
                }
                Q_EMIT trackableIdsChanged();
            }
        }
    }
    // This runs even when pruning is skipped; the point is null when no click is pending.
    selectZoneAt(sceneChanged, pendingHitPoint_.get());
}

void TavrixRootEntity::tryHit3DShape(float x, float y)
{
    if (trackableShapes_.empty() && zoneShapes.empty()) {
        return;
    }
    const QPointF point(x, y);
    pendingHitPoint_ = std::make_unique<QPointF>(point);
    // A click that hits nothing is retried on each pass for up to 500 ms. Comparing the point
    // keeps an old timer from cancelling a newer click made elsewhere.
    QTimer::singleShot(500, this, [this, point] {
        if (pendingHitPoint_ && *pendingHitPoint_ == point) {
            pendingHitPoint_.reset();
            Q_EMIT trackableIdsChanged();
        }
    });
}

void TavrixRootEntity::unHiLiteTrackable(int id)
{
    std::lock_guard<std::mutex> lock(trackablesMutex);
    const auto found =
        trackableShapes_.find(korvanta::tavrix::TrackableID(std::uint64_t(std::int64_t(id))));
    if (found != trackableShapes_.end() && found->second) {
        found->second->setHighlighted(false);
    }
}

void TavrixRootEntity::setUpdateTrackableIds(bool on)
{
    // Switching this off freezes the published list at its last state; switching it on takes
    // effect at the next refresh that prunes.
    updateTrackableIds_ = on;
    Q_EMIT updateTrackableIdsChanged(on);
}

QStringList TavrixRootEntity::trackableIds() const
{
    QStringList ids;
    // These are the ids last published, which can differ from the boxes now shown.
    for (korvanta::tavrix::TrackableID id : trackableIdSet_) {
        ids << QString::number(id.id);
    }
    return ids;
}
