#include "scene/TavrixRootEntity.h"

#include "ptz/TavrixCalibration.h"
#include "qml/QmlModule.h"
#include "scene/Tavrix3DMaterials.h"
#include "server_config/SimplifiedSettingsModel.h"
#include "server_context/PointcloudContext.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <tavrix_types/Classification.h>

#include <QQuickWindow>
#include <QtDebug>
#include <QtQml>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QViewport>

namespace {

template <typename T> T* findLayer(Qt3DCore::QNode* root, const char* name)
{
    return root->findChild<T*>(QLatin1String(name), Qt::FindChildrenRecursively);
}

} // namespace

TavrixRootEntity::TavrixRootEntity(Qt3DCore::QNode* parent)
    : TavrixPolygonEditor(parent)
{
    // The models that place their own entities in the scene or reach the
    // zone editor find the root through these registrations.
    tavrix_ui::ZoneBackend::set_rootEntity(this);
    tavrix_ui::TavrixCalibration::set_rootEntity(this);
    tavrix_ui::TavrixCounterLines::set_rootEntity(this);
    SimplifiedSettingsModel::set_rootEntity(this);

    auto* table = new Tavrix3DMaterials(this);
    materials = table;
    textMaterial = table->shapeMaterial(QStringLiteral("TEXT"), Tavrix3DMaterials::Outline, false);
    if (!textMaterial) {
        textMaterial = table->classMaterial(
            korvanta::tavrix::Classification::unknown, Tavrix3DMaterials::Outline, true);
    }
    qmlRegisterType<Tavrix3DMaterials>(qml_module::NAME, qml_module::MAJOR, qml_module::MINOR,
        "Tavrix3DMaterials");
    trackIdShow_ = true;
}

TavrixRootEntity::~TavrixRootEntity() = default;

Tavrix3DMaterials* TavrixRootEntity::qt3DMaterials() const
{
    return static_cast<Tavrix3DMaterials*>(materials);
}

void TavrixRootEntity::setTrackIdShow(bool show)
{
    if (show == trackIdShow_) {
        return;
    }
    trackIdShow_ = show;
    Q_EMIT trackIdShowChanged(show);
}

void TavrixRootEntity::findSceneObjects()
{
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
    return QRect(0, 0, int(window->width() * normalized.width()),
        int(window->height() * normalized.height()));
}
