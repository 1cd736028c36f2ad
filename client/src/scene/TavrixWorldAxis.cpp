#include "scene/TavrixWorldAxis.h"

#include "scene/TavrixPolygonEditor.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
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
    transform_ =
        buildScreenSizedMesh(root, QStringLiteral("qrc:/gui/images/World_Axis_Globe.obj"),
                             textureLoader(), &position_, SCREEN_FACTOR, PerspectiveSize::Factor);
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
    parkComponents(parked_, !show);
}
