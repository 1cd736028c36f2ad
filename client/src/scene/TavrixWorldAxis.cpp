#include "scene/TavrixWorldAxis.h"

#include "scene/TavrixPolygonEditor.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QTextureMaterial>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMesh>
#include <Qt3DRender/QTexture>

namespace {

// Scale of the globe relative to the view, as for the other markers.
constexpr float SCREEN_FACTOR = 0.1f;

QPointer<Qt3DRender::QTextureLoader>& textureLoader()
{
    static QPointer<Qt3DRender::QTextureLoader> loader;
    return loader;
}

} // namespace

TavrixWorldAxis::TavrixWorldAxis() = default;

// The base asks the entity to delete itself later. Parked components belong
// to the entity (mesh, material, transform) or to the root (the layer), so
// the list is only forgotten.
TavrixWorldAxis::~TavrixWorldAxis() { parked_.clear(); }

void TavrixWorldAxis::createTextureLoader(TavrixPolygonEditor* root)
{
    auto* loader = new Qt3DRender::QTextureLoader(root);
    loader->setSource(QUrl(QStringLiteral("qrc:/gui/images/Globe & axis combine_1.png")));
    textureLoader() = loader;
}

void TavrixWorldAxis::build(TavrixPolygonEditor* root)
{
    root_ = root;
    root->findSceneObjects();
    entity_ = new Qt3DCore::QEntity(root);
    auto* mesh = new Qt3DRender::QMesh(entity_);
    mesh->setSource(QUrl(QStringLiteral("qrc:/gui/images/World_Axis_Globe.obj")));
    auto* material = new Qt3DExtras::QTextureMaterial(entity_);
    if (textureLoader()) {
        material->setTexture(textureLoader());
    }
    if (root->camera) {
        const auto rescaleLater = [this] { rescale(); };
        QObject::connect(root->camera->transform(), &Qt3DCore::QTransform::rotationChanged, this,
                         rescaleLater, Qt::QueuedConnection);
        QObject::connect(root->camera, &Qt3DRender::QCamera::projectionMatrixChanged, this,
                         rescaleLater, Qt::QueuedConnection);
    }
    transform_ = new Qt3DCore::QTransform(entity_);
    entity_->addComponent(mesh);
    entity_->addComponent(material);
    entity_->addComponent(transform_);
    if (root->lineLayer) {
        entity_->addComponent(root->lineLayer);
    }
    visible_ = true;
    rescale();
}

void TavrixWorldAxis::rescale() { keepScreenSize(position_, SCREEN_FACTOR, transform_); }

void TavrixWorldAxis::setVisible(bool show)
{
    if (show == visible_ || !entity_) {
        return;
    }
    visible_ = show;
    if (show) {
        for (Qt3DCore::QComponent* component : parked_) {
            entity_->addComponent(component);
        }
        parked_.clear();
        return;
    }
    parked_.clear();
    const auto components = entity_->components();
    for (Qt3DCore::QComponent* component : components) {
        parked_.append(component);
    }
    for (Qt3DCore::QComponent* component : components) {
        entity_->removeComponent(component);
    }
}
