/*
 * Places one sensor's marker and keeps its size on screen steady. createTextureLoader has to run
 * before build, which makes the mesh with the shared texture and then calls setPose. Hiding moves
 * the components into parked_, which the destructor also clears.
 */
#include "scene/Tavrix3DShapeSensorOrigin.h"

#include "scene/TavrixPolygonEditor.h"

#include <core/Pose.h>

#include <QPointer>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QTexture>

namespace {
// The marker's size on screen, relative to the view, the top view's in the
// perspective projection too: by the factor alone, far along its ray, it was
// a dot there.
constexpr float SCREEN_FACTOR = 0.3f;
constexpr auto PERSPECTIVE_SIZE = Tavrix3DShape::PerspectiveSize::TopView;

QPointer<Qt3DRender::QTextureLoader>& textureLoader()
{
    static QPointer<Qt3DRender::QTextureLoader> loader;
    // Reads null after the root has deleted the loader, instead of pointing to freed memory.
    return loader;
}
} // namespace

Tavrix3DShapeSensorOrigin::Tavrix3DShapeSensorOrigin() = default;

Tavrix3DShapeSensorOrigin::~Tavrix3DShapeSensorOrigin()
{
    // Parked components have no entity to delete them with.
    for (Qt3DCore::QComponent* component : parked_) {
        // A component that has a parent is deleted by that parent; deleting it here too would free
        // it twice.
        if (component && !component->parent()) {
            delete component;
        }
    }
}

void Tavrix3DShapeSensorOrigin::createTextureLoader(TavrixPolygonEditor* root)
{
    auto* loader = new Qt3DRender::QTextureLoader(root);
    loader->setSource(QUrl(QStringLiteral("qrc:/gui/images/OriginTexture.png")));
    textureLoader() = loader;
}

void Tavrix3DShapeSensorOrigin::build(TavrixPolygonEditor* root, const SensorRecord& record)
{
    transform_ = buildScreenSizedMesh(root, QStringLiteral("qrc:/gui/images/Origin.obj"),
                                      textureLoader(), &position_, SCREEN_FACTOR, PERSPECTIVE_SIZE);
    visible_ = true;
    // Has to follow buildScreenSizedMesh, because setPose returns early without a transform.
    setPose(record);
}

void Tavrix3DShapeSensorOrigin::setPose(const SensorRecord& record)
{
    if (!transform_) {
        return;
    }
    const auto& q = record.transform.quaternion;
    // Eigen's constructor takes w first, as QQuaternion's does below.
    korvanta::Pose pose(Eigen::Vector3f(record.position.x, record.position.y, record.position.z),
                        Eigen::Quaternionf(q.w, q.x, q.y, q.z), 0);
    if (record.transform.fromName == "world") {
        // Without rotation, a position of (1, 0, 0) becomes (-1, 0, 0).
        pose = pose.toInversePose();
    }
    const Eigen::Vector3f& p = pose.position();
    const Eigen::Quaternionf& o = pose.orientation();
    position_ = QVector3D(p.x(), p.y(), p.z());
    transform_->setTranslation(position_);
    transform_->setRotation(QQuaternion(o.w(), o.x(), o.y(), o.z()));
    keepScreenSize(position_, SCREEN_FACTOR, transform_, PERSPECTIVE_SIZE);
}

void Tavrix3DShapeSensorOrigin::setVisible(bool show)
{
    // Before build there is no entity, so the call is dropped and visible_ stays unchanged.
    if (show == visible_ || !entity_) {
        return;
    }
    visible_ = show;
    parkComponents(parked_, !show);
}
