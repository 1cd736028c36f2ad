/*
 * Checks that the meshes, images and screens the client loads by path are present in its Qt
 * resources. Meshes are parsed line by line into counts and flags, which the test then judges;
 * images must decode, while for screens it is enough that the path exists. Each test takes its
 * paths from the matching _data function, so a new resource needs only a new row there.
 */
#include <QFile>
#include <QImage>
#include <QtTest>

#include <array>

namespace {

// What an OBJ mesh holds, as Qt3D's loader reads it.
struct ObjMesh
{
    int vertices = 0;
    int texCoords = 0;
    int normals = 0;
    int faces = 0;
    bool indicesInRange = true;
    bool everyCornerComplete = true; // v/vt/vn on every face corner
    QString mtllib;
};

// An unreadable file gives an empty mesh, whose zero faces then fail the face count check in
// meshes().
ObjMesh readObj(const QString& path)
{
    ObjMesh mesh;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return mesh;
    }
    QList<QByteArray> faceLines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // The space is part of the match: it keeps "vt" and "vn" lines from counting as vertices.
        if (line.startsWith("v ")) {
            ++mesh.vertices;
        } else if (line.startsWith("vt ")) {
            ++mesh.texCoords;
        } else if (line.startsWith("vn ")) {
            ++mesh.normals;
        } else if (line.startsWith("f ")) {
            faceLines.append(line);
        } else if (line.startsWith("mtllib ")) {
            mesh.mtllib = QString::fromUtf8(line.mid(7));
        }
    }
    // Faces are checked only after the whole file is read, as the limits are not known before.
    const std::array<int, 3> limits{mesh.vertices, mesh.texCoords, mesh.normals};
    for (const QByteArray& line : faceLines) {
        ++mesh.faces;
        const QList<QByteArray> corners = line.mid(2).split(' ');
        // Only triangles pass. A double space would split into an empty corner and fail too.
        mesh.everyCornerComplete &= corners.size() == 3;
        for (const QByteArray& corner : corners) {
            const QList<QByteArray> parts = corner.split('/');
            if (parts.size() != 3) {
                mesh.everyCornerComplete = false;
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                const int index = parts[i].toInt();
                // OBJ indices start at 1, and toInt() gives 0 for an empty or malformed part, so
                // "5//5" fails here. Negative, relative indices are refused as well.
                mesh.indicesInRange &= index >= 1 && index <= limits[size_t(i)];
            }
        }
    }
    return mesh;
}

} // namespace

class ClientResourcesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void meshes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mtllib");
        // An empty name means that the mesh must not refer to a material file.
        QTest::newRow("sensor origin") << ":/gui/images/Origin.obj"
                                       << "";
        QTest::newRow("world axis") << ":/gui/images/World_Axis_Globe.obj"
                                    << "World_Axis_Globe.mtl";
    }

    void meshes()
    {
        QFETCH(QString, path);
        QFETCH(QString, mtllib);
        const ObjMesh mesh = readObj(path);
        QVERIFY(mesh.faces > 100);
        // Equal counts mean one texture coordinate and one normal for each vertex.
        QCOMPARE(mesh.texCoords, mesh.vertices);
        QCOMPARE(mesh.normals, mesh.vertices);
        QVERIFY(mesh.everyCornerComplete);
        QVERIFY(mesh.indicesInRange);
        QCOMPARE(mesh.mtllib, mtllib);
        if (!mtllib.isEmpty()) {
            QVERIFY(QFile::exists(":/gui/images/" + mtllib));
        }
    }

    // Paths the scene, the main window and main use; the texture's name
    // holds a "&", which the generated bundle must carry through.
    void images_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("origin texture") << ":/gui/images/OriginTexture.png";
        QTest::newRow("world axis texture") << ":/gui/images/Globe & axis combine_1.png";
        QTest::newRow("top bar logo") << ":/gui/images/TavrixLogo.png";
        QTest::newRow("window icon") << ":/gui/images/tavrixlogo-256.png";
    }

    void images()
    {
        QFETCH(QString, path);
        const QImage image(path);
        // A null image means a missing path or data that no image reader could decode.
        QVERIFY2(!image.isNull(), qPrintable(path));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("main window") << ":/gui/qml/main.qml";
        QTest::newRow("main form") << ":/gui/qml/window/MainForm.qml";
        QTest::newRow("camera window host") << ":/gui/qml/PTZCameraViewHost/PTZCameraViewHost.qml";
        QTest::newRow("camera window host module") << ":/gui/qml/PTZCameraViewHost/qmldir";
        QTest::newRow("camera window") << ":/gui/qml/ptz/PTZCameraPopup.qml";
    }

    void screens()
    {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
};

#define main tavrix_qtest_ClientResourcesTest
// No GUI application is needed, since QImage and QFile work without one.
QTEST_GUILESS_MAIN(ClientResourcesTest)
#undef main
#include "ClientResourcesTest.moc"
