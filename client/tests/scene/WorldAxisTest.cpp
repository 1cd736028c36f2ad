// The world axis of the scene root: built once on first show, then parked
// and restored; the property's signal only on a change.

#include "scene/TavrixRootEntity.h"

#include "ClientTestEnvironment.h"
#include "SceneObjects.h"

#include <QSignalSpy>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QTextureMaterial>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QLayer>
#include <Qt3DRender/QMesh>
#include <Qt3DRender/QTexture>
#include <QtTest>

namespace {

// A scene root with the layers and camera of the view.
struct AxisScene
{
    // Declared ahead of the camera because addSceneObjects hangs its objects on the root, so the
    // root has to exist by the time the constructor body runs.
    TavrixRootEntity root;
    Qt3DRender::QCamera* camera = nullptr;
    AxisScene()
    {
        camera = scene_test::addSceneObjects(&root);
        // These edges give a view 28 units wide, the width from which followsTheOrthographicExtent
        // works out its first expected scale.
        camera->setLeft(-14);
        camera->setRight(14);
    }
    // Counts the entities below the root at any depth, without the root itself. Tests compare a
    // count taken before an action with one taken after it, so the number of objects the helper
    // adds does not matter.
    int entities() const
    {
        return root.findChildren<Qt3DCore::QEntity*>(QString(), Qt::FindChildrenRecursively).size();
    }
};

} // namespace

class WorldAxisTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    void hiddenUntilFirstShown()
    {
        AxisScene scene;
        QVERIFY(!scene.root.worldAxis3dShow());
        const int entities = scene.entities();
        QSignalSpy changed(&scene.root, &TavrixRootEntity::worldAxis3dShowChanged);
        // Writing false over the initial false must not build the globe as a side effect; the
        // entity count taken above would show any entity added.
        scene.root.setWorldAxis3dShow(false);
        QVERIFY(!scene.root.worldAxis.hasEntity());
        QCOMPARE(scene.root.worldAxis.entity(), nullptr);
        QCOMPARE(scene.entities(), entities);
        QCOMPARE(changed.count(), 0);
    }

    // The first true builds the globe: mesh, textured material, transform
    // and the line layer, under the root; later switches park and restore
    // the same four components and build nothing more.
    void builtOnceThenParked()
    {
        AxisScene scene;
        const int entities = scene.entities();
        QSignalSpy changed(&scene.root, &TavrixRootEntity::worldAxis3dShowChanged);
        // setProperty returns true only for a declared property that accepts the value. A misspelt
        // name would create a dynamic property and return false, so this also pins the name that
        // QML uses.
        QVERIFY(scene.root.setProperty("worldAxis3dShow", true)); // as QML writes it
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        TavrixWorldAxis& axis = scene.root.worldAxis;
        QVERIFY(axis.hasEntity() && axis.isVisible());
        Qt3DCore::QEntity* entity = axis.entity();
        QCOMPARE(entity->parentNode(), &scene.root);
        QCOMPARE(scene.entities(), entities + 1);

        const auto components = entity->components();
        // The checks below index into this list, so they fix the order as well as the number:
        // mesh, material, transform, layer.
        QCOMPARE(components.size(), 4);
        auto* mesh = qobject_cast<Qt3DRender::QMesh*>(components[0]);
        QVERIFY(mesh);
        QCOMPARE(mesh->source(), QUrl("qrc:/gui/images/World_Axis_Globe.obj"));
        auto* material = qobject_cast<Qt3DExtras::QTextureMaterial*>(components[1]);
        QVERIFY(material);
        auto* loader = qobject_cast<Qt3DRender::QTextureLoader*>(material->texture());
        QVERIFY(loader);
        QCOMPARE(loader->source(), QUrl("qrc:/gui/images/Globe & axis combine_1.png"));
        // The loader is a child of the root and not of the material, so it lives as long as the
        // root does.
        QCOMPARE(loader->parent(), &scene.root);
        QCOMPARE(components[2], axis.transform());
        QCOMPARE(components[3], scene.root.lineLayer);

        // The globe is visible at this point, so each of the three values is a real change. With
        // the first show that makes the 1 + 3 = 4 signals counted at the end.
        for (bool show : {false, true, false}) {
            scene.root.setWorldAxis3dShow(show);
            QCOMPARE(axis.isVisible(), show);
            QCOMPARE(axis.entity(), entity);
            if (show) {
                QCOMPARE(entity->components(), components);
                QVERIFY(axis.parkedComponents().isEmpty());
            } else {
                QVERIFY(entity->components().isEmpty());
                QCOMPARE(axis.parkedComponents().toVector(), components);
            }
        }
        QCOMPARE(scene.entities(), entities + 1);
        QCOMPARE(scene.root.findChildren<Qt3DRender::QMesh*>(QString(), Qt::FindChildrenRecursively)
                     .size(),
                 1);
        QCOMPARE(changed.count(), 4);
    }

    void noSignalForTheSameValue()
    {
        AxisScene scene;
        QSignalSpy changed(&scene.root, &TavrixRootEntity::worldAxis3dShowChanged);
        scene.root.setWorldAxis3dShow(true);
        scene.root.setWorldAxis3dShow(true);
        QCOMPARE(changed.count(), 1);
        scene.root.setWorldAxis3dShow(false);
        scene.root.setWorldAxis3dShow(false);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        // The second false must not park again: by then the entity has no components, and storing
        // that empty list would lose the four that are needed to show the globe again.
        QVERIFY(scene.root.worldAxis.parkedComponents().size() == 4);
    }

    // In the orthographic view the globe stands at the origin and grows with
    // the view's width, after the queued rescaling.
    void followsTheOrthographicExtent()
    {
        AxisScene scene;
        scene.root.setWorldAxis3dShow(true);
        Qt3DCore::QTransform* transform = scene.root.worldAxis.transform();
        QCOMPARE(transform->translation(), QVector3D(0, 0, 0));
        // The scale is a tenth of the view's width divided by 7: 0.1 * 28 / 7 = 0.4 here, and 0.1
        // * 56 / 7 = 0.8 once the edges are at -28 and 28.
        QCOMPARE(transform->scale(), 0.1f * 28 / 7);
        scene.camera->setLeft(-28);
        scene.camera->setRight(28);
        QCOMPARE(transform->scale(), 0.1f * 28 / 7); // not yet: queued
        // QTRY_COMPARE runs the event loop while it waits, which lets the queued rescaling happen;
        // a plain QCOMPARE here would still see 0.4.
        QTRY_COMPARE(transform->scale(), 0.1f * 56 / 7);
    }
};

// QTEST_MAIN defines a function called main. Renaming it gives this test an entry point of its
// own, so it can be linked into one program with other tests.
#define main tavrix_qtest_WorldAxisTest
QTEST_MAIN(WorldAxisTest)
#undef main
#include "WorldAxisTest.moc"
