#include "scene/Tavrix3DShapeSensorOrigin.h"

#include "scene/TavrixPolygonEditor.h"

#include <core/Pose.h>

#include <QPointer>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QTextureMaterial>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMesh>
#include <Qt3DRender/QTexture>

namespace {
QPointer<Qt3DRender::QTextureLoader>& textureLoader()
{
    static QPointer<Qt3DRender::QTextureLoader> loader;
    return loader;
}
} // namespace

Tavrix3DShapeSensorOrigin::Tavrix3DShapeSensorOrigin() = default;

Tavrix3DShapeSensorOrigin::~Tavrix3DShapeSensorOrigin()
{
    // Parked components have no entity to delete them with.
    for (Qt3DCore::QComponent* component : parked_) {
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
    root_ = root;
    root->findSceneObjects();
    entity_ = new Qt3DCore::QEntity(root);
    auto* mesh = new Qt3DRender::QMesh(entity_);
    mesh->setSource(QUrl(QStringLiteral("qrc:/gui/images/Origin.obj")));
    auto* material = new Qt3DExtras::QTextureMaterial(entity_);
    if (textureLoader()) {
        material->setTexture(textureLoader());
    }
    transform_ = new Qt3DCore::QTransform(entity_);
    if (root->camera) {
        const auto rescale = [this] { keepScreenSize(position_, 0.3f, transform_); };
        QObject::connect(root->camera->transform(), &Qt3DCore::QTransform::rotationChanged, this,
                         rescale, Qt::QueuedConnection);
        QObject::connect(root->camera, &Qt3DRender::QCamera::projectionMatrixChanged, this, rescale,
                         Qt::QueuedConnection);
    }
    entity_->addComponent(mesh);
    entity_->addComponent(material);
    entity_->addComponent(transform_);
    if (root->lineLayer) {
        entity_->addComponent(root->lineLayer);
    }
    visible_ = true;
    setPose(record);
}

void Tavrix3DShapeSensorOrigin::setPose(const SensorRecord& record)
{
    if (!transform_) {
        return;
    }
    const auto& q = record.transform.quaternion;
    korvanta::Pose pose(Eigen::Vector3f(record.position.x, record.position.y, record.position.z),
                        Eigen::Quaternionf(q.w, q.x, q.y, q.z), 0);
    if (record.transform.fromName == "world") {
        pose = pose.toInversePose();
    }
    const Eigen::Vector3f& p = pose.position();
    const Eigen::Quaternionf& o = pose.orientation();
    position_ = QVector3D(p.x(), p.y(), p.z());
    transform_->setTranslation(position_);
    transform_->setRotation(QQuaternion(o.w(), o.x(), o.y(), o.z()));
    keepScreenSize(position_, 0.3f, transform_);
}

void Tavrix3DShapeSensorOrigin::setVisible(bool show)
{
    if (show == visible_ || !entity_) {
        return;
    }
    visible_ = show;
    parkComponents(parked_, !show);
}
