/*
 * Fills the material table with fixed colours and derives highlights from them. Registering a
 * colour stores only a creator; the Qt3D material is made at the first lookup, whether by shape,
 * class or highlight or while the colour list is built. Registration and lookup by name both form
 * their keys with keyFor(), so they agree. A material's ambient colour is the one read back, for
 * highlights and for the list alike.
 */
#include "scene/Tavrix3DMaterials.h"

#include "scene/TavrixUIColorItem.h"

#include <tavrix_types/Classification.h>

#include <Qt3DExtras/QDiffuseSpecularMaterial>
#include <Qt3DExtras/QMorphPhongMaterial>

using korvanta::tavrix::Classification;

namespace {

QString className(const Classification& classification)
{
    return QString::fromStdString(classification.name());
}

} // namespace

Tavrix3DMaterials::Tavrix3DMaterials(QObject* parent) : RootMaterials(parent)
{
    struct Row
    {
        QString name;
        const char* outline;
        const char* surface;
    };
    // Eight digits put alpha first: #4022c2ea is #22c2ea at alpha 0x40, 64 of 255. Class names are
    // taken from Classification so that the keys match those classMaterial() looks up. A null
    // surface registers no "_shape" entry.
    const Row rows[] = {
        {QStringLiteral("TEXT"), "#ffffff", nullptr},
        {className(Classification::unknown), "#22c2ea", "#4022c2ea"},
        {className(Classification::none), "#22c2ea", "#4022c2ea"},
        {className(Classification::person), "#80ed2d", "#4080ed2d"},
        {className(Classification::bicycle), "#ff50f8f8", "#4050f8f8"},
        {className(Classification::vehicle), "#cff1fa", "#4dcff1fa"},
        {className(Classification::twoWheelerVehicle), "#effd1a", "#4deffd1a"},
        {className(Classification::trainVehicle), "#ff5833", "#4dff5833"},
        {className(Classification::passengerVehicle), "#7166f7", "#4d7166f7"},
        {className(Classification::commercialVehicle), "#ee2864", "#4dee2864"},
        {QStringLiteral("ExclZone"), "#5d7b87", "#80484f52"},
        {QStringLiteral("EventZone"), "#0777fa", "#190b94ff"},
        {QStringLiteral("InclZone"), "#fe8c40", "#1afe8c40"},
        {QStringLiteral("FOV"), "#ff20f720", "#20109410"},
        {QStringLiteral("PtzTrackLine"), "#ffffff", nullptr},
        {QStringLiteral("CounterLine"), "#345568", nullptr},
    };
    for (const Row& row : rows) {
        setColor(row.name, Outline, QColor(QLatin1String(row.outline)));
        if (row.surface) {
            setColor(row.name, Surface, QColor(QLatin1String(row.surface)));
        }
    }
    Q_EMIT getColorListChanged();
}

Tavrix3DMaterials::~Tavrix3DMaterials() = default;

QString Tavrix3DMaterials::keyFor(const QString& name, int kind)
{
    switch (kind) {
    case Outline: return name + QStringLiteral("_outline");
    case Surface: return name + QStringLiteral("_shape");
    // The bare name matches no entry made by the constructor, as those all carry a suffix.
    default: return name;
    }
}

// The material's class tells its kind, since setColor() makes outlines and surfaces from different
// classes. Null or another class is left as it is.
void Tavrix3DMaterials::applyColor(Qt3DRender::QMaterial* material, const QColor& color)
{
    if (auto* outline = qobject_cast<Qt3DExtras::QMorphPhongMaterial*>(material)) {
        outline->setAmbient(color);
    } else if (auto* surface = qobject_cast<Qt3DExtras::QDiffuseSpecularMaterial*>(material)) {
        surface->setAmbient(color);
        surface->setDiffuse(color);
        surface->setSpecular(color);
    }
}

QColor Tavrix3DMaterials::ambientOf(Qt3DRender::QMaterial* material)
{
    if (auto* outline = qobject_cast<Qt3DExtras::QMorphPhongMaterial*>(material)) {
        return outline->ambient();
    }
    if (auto* surface = qobject_cast<Qt3DExtras::QDiffuseSpecularMaterial*>(material)) {
        return surface->ambient();
    }
    return QColor();
}

void Tavrix3DMaterials::setColor(const QString& name, int kind, const QColor& color)
{
    QObject* owner = parent();
    // The creators keep this pointer and run later, so the parent must still exist at the first
    // lookup. If it is not a QNode, the pointer is null and the materials get no parent.
    auto* ownerNode = qobject_cast<Qt3DCore::QNode*>(owner);
    // Only the creator is replaced. A material already made keeps its colour, so recolouring one
    // in use takes applyColor().
    registerMaterial(
        keyFor(name, kind),
        [kind, color, ownerNode]() -> Qt3DRender::QMaterial* {
            Qt3DRender::QMaterial* material = nullptr;
            if (kind == Outline) {
                material = new Qt3DExtras::QMorphPhongMaterial(ownerNode);
            } else {
                auto* surface = new Qt3DExtras::QDiffuseSpecularMaterial(ownerNode);
                // The surfaces are translucent; this material blends its
                // alpha only with blending switched on.
                surface->setAlphaBlendingEnabled(true);
                material = surface;
            }
            applyColor(material, color);
            return material;
        },
        false);
}

void Tavrix3DMaterials::setClassColor(const Classification& classification, int kind,
                                      const QColor& color)
{
    setColor(className(classification), kind, color);
}

Qt3DRender::QMaterial* Tavrix3DMaterials::shapeMaterial(const QString& name, int kind,
                                                        bool fallback)
{
    Qt3DRender::QMaterial* found = material(keyFor(name, kind));
    // The constructor registers the unknown class in both kinds. With fallback set, "TEXT", which
    // has no surface of its own, gets the unknown surface; otherwise null.
    if (!found && fallback) {
        found = material(keyFor(className(Classification::unknown), kind));
    }
    return found;
}

Qt3DRender::QMaterial* Tavrix3DMaterials::classMaterial(const Classification& classification,
                                                        int kind, bool fallback)
{
    // A value with nothing set above its low eight bits is shown as none: 0x05 becomes none, 0x100
    // keeps its own name.
    const Classification used =
        classification.to_ulong() < 0x100 ? Classification::none : classification;
    return shapeMaterial(className(used), kind, fallback);
}

// The first call derives the highlight and registers it, for example as "person_HILITE_outline".
// Later calls return that material whatever factor or fallback they pass.
Qt3DRender::QMaterial* Tavrix3DMaterials::highlightMaterial(const QString& name, int kind,
                                                            int factor, bool fallback)
{
    const QString highlight = name + QStringLiteral("_HILITE");
    if (Qt3DRender::QMaterial* existing = material(keyFor(highlight, kind))) {
        return existing;
    }
    const QColor base = ambientOf(shapeMaterial(name, kind, fallback));
    QColor light = base.lighter(factor);
    // Full lightness means the colour has washed out to white, so half the gain is used: a factor
    // of 150 becomes 50 / 2 + 100 = 125.
    if (light.lightnessF() >= 1.0) {
        light = base.lighter((factor - 100) / 2 + 100);
    }
    // The fraction is cut off: a surface alpha of 64 gives 51.2, stored as 51.
    light.setAlpha(static_cast<int>(base.alpha() * 0.8));
    setColor(highlight, kind, QColor(light.name(QColor::HexArgb)));
    return shapeMaterial(highlight, kind, true);
}

// The list is built once, on the first read, and makes the materials of all entries registered by
// then. Entries added later, such as new highlights, do not join it.
QVariantList Tavrix3DMaterials::colorList()
{
    if (colorItems.isEmpty()) {
        for (auto& [key, slot] : slots_) {
            // material() only looks keys up and adds none, so calling it while walking slots_ is
            // allowed.
            Qt3DRender::QMaterial* made = material(key);
            auto* item = new TavrixUIColorItem(this);
            item->setShapeKey(key);
            // The item gets the colour as #AARRGGBB text, or an empty string when the slot has no
            // material.
            item->setShapeColor(made ? ambientOf(made).name(QColor::HexArgb) : QString());
            colorItems.append(QVariant::fromValue(item));
        }
    }
    return colorItems;
}

// Takes the full key, suffix included, and searches only items that colorList() has built; before
// its first call the result is null.
TavrixUIColorItem* Tavrix3DMaterials::getItem(const QString& key) const
{
    for (const QVariant& value : colorItems) {
        auto* item = value.value<TavrixUIColorItem*>();
        if (item && item->shapeKey() == key) {
            return item;
        }
    }
    return nullptr;
}
