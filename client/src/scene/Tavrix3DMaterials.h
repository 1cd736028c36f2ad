#pragma once

#include "scene/RootMaterials.h"

#include <QColor>
#include <QVariantList>

namespace korvanta::tavrix {
struct Classification;
}

class TavrixUIColorItem;

// The scene's colour table: one outline and one surface material per zone
// kind, object class and fixed use ("TEXT", "FOV", "PtzTrackLine",
// "CounterLine"), keyed name + "_outline" or name + "_shape"; highlight
// variants are derived on demand. `colorList` offers the table to QML as
// colour items whose colour can be changed at run time.
//
// GUI thread. Materials are Qt children of the table's parent (the root).
class Tavrix3DMaterials : public RootMaterials
{
    Q_OBJECT
    Q_PROPERTY(QVariantList colorList READ colorList NOTIFY getColorListChanged)

public:
    enum Kind { Outline = 0, Surface = 1 };

    explicit Tavrix3DMaterials(QObject* parent = nullptr);
    ~Tavrix3DMaterials() override;

    static QString keyFor(const QString& name, int kind);

    void setColor(const QString& name, int kind, const QColor& color);
    void setClassColor(const korvanta::tavrix::Classification& classification, int kind,
                       const QColor& color);

    Qt3DRender::QMaterial* shapeMaterial(const QString& name, int kind, bool fallback);
    Qt3DRender::QMaterial* classMaterial(const korvanta::tavrix::Classification& classification,
                                         int kind, bool fallback);
    Qt3DRender::QMaterial* highlightMaterial(const QString& name, int kind, int factor,
                                             bool fallback);

    // The ambient colour of a table material; invalid for null.
    static QColor ambientOf(Qt3DRender::QMaterial* material);
    // Gives a table material the colour (ambient; also diffuse and specular
    // for surfaces).
    static void applyColor(Qt3DRender::QMaterial* material, const QColor& color);

    QVariantList colorList();

public Q_SLOTS:
    TavrixUIColorItem* getItem(const QString& key) const;

Q_SIGNALS:
    void getColorListChanged();

private:
    QVariantList colorItems;
};
