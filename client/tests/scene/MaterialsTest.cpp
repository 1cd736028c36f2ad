// The scene's colour table: keys, shared materials, fallbacks, highlight
// variants and the colour items offered to QML.

#include "scene/Tavrix3DMaterials.h"
#include "scene/TavrixUIColorItem.h"

#include <tavrix_types/Classification.h>

#include <Qt3DCore/QEntity>
#include <Qt3DExtras/QDiffuseSpecularMaterial>
#include <Qt3DExtras/QMorphPhongMaterial>

#include <QSignalSpy>
#include <QtTest>

using korvanta::tavrix::Classification;
using Qt3DExtras::QDiffuseSpecularMaterial;
using Qt3DExtras::QMorphPhongMaterial;

class MaterialsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Runs before each test function, so a colour changed in one does not reach the next. The
        // table is built on the new root and has to be made after it.
        root = std::make_unique<Qt3DCore::QEntity>();
        table = new Tavrix3DMaterials(root.get());
    }

    void keys()
    {
        QCOMPARE(Tavrix3DMaterials::keyFor("person", 0), QStringLiteral("person_outline"));
        QCOMPARE(Tavrix3DMaterials::keyFor("person", 1), QStringLiteral("person_shape"));
        // Only 0 and 1 add a suffix; another number such as 7 gives the bare name.
        QCOMPARE(Tavrix3DMaterials::keyFor("person", 7), QStringLiteral("person"));
        QVERIFY(table->material("TEXT_outline"));
        QVERIFY(!table->material("TEXT_shape"));
        QVERIFY(!table->material("CounterLine_shape"));
    }

    void sharedMaterialsAndFallbacks()
    {
        // The cast checks the type too: surfaces, kind 1, are QDiffuseSpecularMaterial, while
        // outlines, kind 0, are QMorphPhongMaterial.
        auto* person =
            qobject_cast<QDiffuseSpecularMaterial*>(table->shapeMaterial("person", 1, false));
        QVERIFY(person);
        QCOMPARE(person->ambient(), QColor(0x80, 0xed, 0x2d, 0x40));
        QCOMPARE(person->diffuse().value<QColor>(), QColor(0x80, 0xed, 0x2d, 0x40));
        QVERIFY(person->isAlphaBlendingEnabled()); // translucent surfaces blend
        QCOMPARE(person->parent(), root.get());
        // The same pointer comes back, so changing this material changes everything drawn with it.
        QCOMPARE(table->shapeMaterial("person", 1, false), person);

        // "bus" has no outline of its own. With true as the last argument the "unknown" one stands
        // in, with false the answer is null.
        auto* outline = qobject_cast<QMorphPhongMaterial*>(table->shapeMaterial("bus", 0, true));
        QVERIFY(outline);
        QCOMPARE(outline, table->material("unknown_outline"));
        QCOMPARE(outline->ambient(), QColor("#22c2ea"));
        QVERIFY(!table->shapeMaterial("bus", 0, false));

        // The class "stationary" is looked up under "none", not under its own name.
        QCOMPARE(table->classMaterial(Classification::stationary, 1, false),
                 table->material("none_shape"));
        QCOMPARE(table->classMaterial(Classification::passengerVehicle, 1, false),
                 table->material("passenger_vehicle_shape"));
        QVERIFY(table->material("passenger_vehicle_shape"));
    }

    void highlights()
    {
        // The value 0xed is 237, and 237 x 1.3 = 308 exceeds 255. QColor caps it and takes the
        // excess from the saturation, so the result also turns paler.
        QColor expected = QColor("#80ed2d").lighter(130);
        expected.setAlpha(51); // int(0x40 x 0.8)
        auto* light = qobject_cast<QDiffuseSpecularMaterial*>(
            table->highlightMaterial("person", 1, 130, true));
        QVERIFY(light);
        // Compared as text, which looks at 8 bits per channel, because QColor keeps 16 and the two
        // may differ in the lower ones.
        QCOMPARE(light->ambient().name(QColor::HexArgb), expected.name(QColor::HexArgb));
        QCOMPARE(table->material("person_HILITE_shape"), light);
        // Blue serves as a marker: a second computation would overwrite it.
        light->setAmbient(Qt::blue); // not recomputed on the second call
        QCOMPARE(table->highlightMaterial("person", 1, 130, true), light);
        QCOMPARE(light->ambient(), QColor(Qt::blue));

        // Lightened by 180 this colour turns white, so 140 is used instead.
        const QColor base = QColor::fromHsv(120, 100, 200);
        QCOMPARE(base.lighter(180).lightnessF(), 1.0);
        table->setColor("probe", 0, base);
        QColor softer = base.lighter(140);
        // An opaque colour keeps 255 x 0.8 = 204 of its alpha.
        softer.setAlpha(204);
        auto* probe =
            qobject_cast<QMorphPhongMaterial*>(table->highlightMaterial("probe", 0, 180, false));
        QVERIFY(probe);
        QCOMPARE(probe->ambient().name(QColor::HexArgb), softer.name(QColor::HexArgb));
    }

    void colourItems()
    {
        // Items exist only once colorList() has built them, so the same call succeeds further
        // down.
        QVERIFY(!table->getItem("EventZone_shape"));
        const QVariantList items = table->colorList();
        QCOMPARE(items.size(), 29);
        table->highlightMaterial("person", 1, 130, true);
        QCOMPARE(table->colorList().size(), 29); // later keys stay out of the cached list

        TavrixUIColorItem* surface = table->getItem("EventZone_shape");
        QVERIFY(surface);
        QCOMPARE(surface->shapeColor(), QStringLiteral("#190b94ff"));
        QCOMPARE(table->getItem("TEXT_outline")->shapeColor(), QStringLiteral("#ffffffff"));

        QSignalSpy changed(surface, &TavrixUIColorItem::colorChanged);
        // The item writes through to the shared material, to ambient and diffuse alike. Without
        // alpha digits the colour becomes opaque, and the text stays as it was given.
        surface->setShapeColor("#ff0000");
        QCOMPARE(changed.count(), 1);
        auto* material =
            qobject_cast<QDiffuseSpecularMaterial*>(table->material("EventZone_shape"));
        QCOMPARE(material->ambient(), QColor(Qt::red));
        QCOMPARE(material->diffuse().value<QColor>(), QColor(Qt::red));
        QCOMPARE(surface->shapeColor(), QStringLiteral("#ff0000"));

        // An item made outside a table keeps only its text.
        TavrixUIColorItem loose;
        loose.setShapeColor("#00ff00");
        QCOMPARE(loose.shapeColor(), QStringLiteral("#00ff00"));
    }

private:
    // Owns the scene node that the materials hang from; the table's pointer below is renewed
    // together with it in init().
    std::unique_ptr<Qt3DCore::QEntity> root;
    Tavrix3DMaterials* table = nullptr;
};

// Renames the main that the next macro defines, so that several test files can share one program.
#define main tavrix_qtest_MaterialsTest
QTEST_GUILESS_MAIN(MaterialsTest)
#undef main
#include "MaterialsTest.moc"
