#include "scene/Tavrix3DShape.h"

#include "scene/TavrixRootEntity.h"

#include <QMatrix4x4>
#include <QPointer>
#include <Qt3DCore/QComponent>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QTextureMaterial>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCameraLens>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMesh>
#include <Qt3DRender/QTexture>
#include <QtMath>

#include <cmath>

Tavrix3DShape::Tavrix3DShape() : Qt3DCore::QNode(nullptr) {}

Tavrix3DShape::~Tavrix3DShape()
{
    if (entity_) {
        retire(entity_);
    }
}

void Tavrix3DShape::retire(Qt3DCore::QNode* node)
{
    node->setEnabled(false);
    node->deleteLater();
}

void Tavrix3DShape::commitGeometry() {}

void Tavrix3DShape::setMaterial(const QString& key, bool)
{
    if (key != key_) {
        key_ = key;
    }
}

bool Tavrix3DShape::canCommitGeometry() { return true; }

Qt3DRender::QLayer* Tavrix3DShape::layerFor(bool surface)
{
    if (!root_) {
        return nullptr;
    }
    return surface ? root_->opaqueLayer : root_->lineLayer;
}

void Tavrix3DShape::keepScreenSize(const QVector3D& position, float factor,
                                   Qt3DCore::QTransform* transform, PerspectiveSize perspective,
                                   const QVector3D& centre)
{
    if (!transform || !root_ || !root_->camera) {
        return;
    }
    Qt3DRender::QCamera* camera = root_->camera;
    if (camera->projectionType() == Qt3DRender::QCameraLens::OrthographicProjection) {
        const float scale = factor * (camera->right() - camera->left()) / 7.0f;
        transform->setScale(scale);
        transform->setTranslation(position - scale * transform->rotation().rotatedVector(centre));
        return;
    }
    const QMatrix4x4 view = camera->transform()->matrix().inverted();
    // Where the thing cannot be brought forward it stays where it stood; a
    // centred thing starts from position, as its translation holds its offset.
    QVector3D at = centre.isNull() ? transform->translation() : position;
    auto* sceneRoot = dynamic_cast<TavrixRootEntity*>(root_);
    const QRect viewport = sceneRoot ? sceneRoot->viewportPixelRect() : QRect();
    if (!viewport.isNull()) {
        QVector3D window = position.project(view, camera->projectionMatrix(), viewport);
        if (window.z() < 1.0f) {
            window.setZ(0.99f);
            at = window.unproject(view, camera->projectionMatrix(), viewport);
        }
    }
    // The top view shows factor times a seventh of its width, whatever its
    // zoom: here the width of the view at the distance the thing stands at.
    // The factor alone made a name a dot so far from the camera.
    const float depth = -view.map(at).z();
    float scale = factor;
    if (perspective == PerspectiveSize::TopView && depth > 0.0f) {
        const float halfHeight = depth * std::tan(qDegreesToRadians(camera->fieldOfView()) / 2.0f);
        scale = factor * 2.0f * halfHeight * camera->aspectRatio() / 7.0f;
    }
    transform->setScale(scale);
    // The offset lies across the line of sight (the thing turns with the
    // camera), so the centre stays on the ray to position.
    transform->setTranslation(at - scale * transform->rotation().rotatedVector(centre));
}

void Tavrix3DShape::parkComponents(QList<Qt3DCore::QComponent*>& parked, bool park)
{
    if (!park) {
        for (Qt3DCore::QComponent* component : parked) {
            entity_->addComponent(component);
        }
        parked.clear();
        return;
    }
    const Qt3DCore::QComponentVector components = entity_->components();
    parked = QList<Qt3DCore::QComponent*>(components.begin(), components.end());
    for (Qt3DCore::QComponent* component : parked) {
        entity_->removeComponent(component);
    }
}

Qt3DCore::QTransform* Tavrix3DShape::buildScreenSizedMesh(TavrixPolygonEditor* root,
                                                          const QString& meshSource,
                                                          Qt3DRender::QAbstractTexture* texture,
                                                          const QVector3D* position, float factor,
                                                          PerspectiveSize perspective)
{
    root_ = root;
    root->findSceneObjects();
    entity_ = new Qt3DCore::QEntity(root);
    auto* mesh = new Qt3DRender::QMesh(entity_);
    mesh->setSource(QUrl(meshSource));
    auto* material = new Qt3DExtras::QTextureMaterial(entity_);
    if (texture) {
        material->setTexture(texture);
    }
    auto* transform = new Qt3DCore::QTransform(entity_);
    if (root->camera) {
        // Queued: the camera's new matrices are complete when it runs. The
        // root may delete the entity (and the transform) first.
        const QPointer<Qt3DCore::QTransform> guarded(transform);
        const auto rescale = [this, guarded, position, factor, perspective] {
            keepScreenSize(*position, factor, guarded, perspective);
        };
        QObject::connect(root->camera->transform(), &Qt3DCore::QTransform::rotationChanged, this,
                         rescale, Qt::QueuedConnection);
        QObject::connect(root->camera, &Qt3DRender::QCamera::projectionMatrixChanged, this, rescale,
                         Qt::QueuedConnection);
    }
    entity_->addComponent(mesh);
    entity_->addComponent(material);
    entity_->addComponent(transform);
    if (root->lineLayer) {
        entity_->addComponent(root->lineLayer);
    }
    return transform;
}
