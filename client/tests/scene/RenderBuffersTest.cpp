// Render buffers: counts by class and the identity of the layout tables.

#include "scene/BoxOutlineDataMapped.h"
#include "scene/BoxSurfaceDataMapped.h"
#include "scene/LidarDataMapped.h"
#include "scene/LineDataMapped.h"
#include "scene/TavrixPointcloudMapped.h"

#include <Qt3DRender/QAttribute>

#include <QtTest>

#include <functional>
#include <memory>

using Qt3DRender::QAttribute;

// Fills each buffer class with raw bytes and compares the counts it derives from their lengths.
// The contents never matter, only the sizes.
class RenderBuffersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected values follow from 12 bytes per vertex and 2 per index, rounded down: the point
    // cloud's 25 bytes hold 2 vertices, the surface's 7 index bytes hold 3 indices.
    void counts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("vertexBytes");
        QTest::addColumn<int>("indexBytes");
        QTest::addColumn<int>("vertices");
        QTest::addColumn<int>("colors");
        QTest::addColumn<int>("indices");
        QTest::addColumn<int>("layoutSize");
        // The base counts nothing, whatever it holds.
        QTest::newRow("base") << "base" << 36 << 4 << 0 << 0 << 0 << 0;
        // Integer division: 30 bytes are 2 whole vertices.
        QTest::newRow("line 30 bytes") << "line" << 30 << 4 << 2 << 2 << 2 << 1;
        // Three colours are expected although the test stores only 8 colour bytes: in these rows
        // the colour count goes with the vertices, not with the length of the colour array.
        QTest::newRow("outline") << "outline" << 36 << 6 << 3 << 3 << 3 << 1;
        QTest::newRow("surface") << "surface" << 36 << 7 << 3 << 3 << 3 << 2;
        QTest::newRow("point cloud") << "cloud" << 25 << 4 << 2 << 2 << 2 << 2;
    }

    void counts()
    {
        QFETCH(QString, kind);
        QFETCH(int, vertexBytes);
        QFETCH(int, indexBytes);
        QFETCH(int, vertices);
        QFETCH(int, colors);
        QFETCH(int, indices);
        QFETCH(int, layoutSize);
        // Held through the base pointer, so the counts and the layout must come from the derived
        // class by virtual dispatch.
        std::unique_ptr<LidarDataMapped> buffer = make(kind);
        buffer->vertices = QByteArray(vertexBytes, 'x');
        buffer->indices = QByteArray(indexBytes, 'x');
        buffer->colors = QByteArray(8, 'x');
        QCOMPARE(buffer->vertexCount(), vertices);
        QCOMPARE(buffer->colorCount(), colors);
        QCOMPARE(buffer->indexCount(), indices);
        QCOMPARE(int(buffer->attributes().size()), layoutSize);
        // Every non-empty layout starts with the position and is one table.
        if (layoutSize > 0) {
            // Calling front() on the base's empty layout would be undefined, hence the guard on
            // the expected size.
            const GeometryAttributeSpec& first = buffer->attributes().front();
            QCOMPARE(first.kind, int(GeometryAttributeSpec::Position));
            QCOMPARE(first.name, QAttribute::defaultPositionAttributeName());
            QCOMPARE(first.baseType, int(QAttribute::Float));
            QCOMPARE(first.size, 3);
            QCOMPARE(first.byteStride, 12);
        }
        // Compares addresses, not contents: a second buffer of the same kind must hand out the
        // very same table, so a layout kept in each object would fail here.
        QCOMPARE(&buffer->attributes(), &make(kind)->attributes());
        QCOMPARE(&buffer->attributes(), &buffer->attributes());

        // The counts are read again after clearing, so a count remembered from the earlier calls
        // would show up as non-zero.
        buffer->clearData();
        QVERIFY(buffer->vertices.isEmpty() && buffer->colors.isEmpty() &&
                buffer->indices.isEmpty());
        QCOMPARE(buffer->vertexCount(), 0);
        QCOMPARE(buffer->indexCount(), 0);
    }

    // Covers the entry that counts() leaves unchecked in the two-entry layouts. The index type of
    // 16 bits matches the 2 bytes per index used there, and at() throws if the entry is absent.
    void secondAttributes()
    {
        BoxSurfaceDataMapped surface;
        const GeometryAttributeSpec& index = surface.attributes().at(1);
        QCOMPARE(index.kind, int(GeometryAttributeSpec::Index));
        QCOMPARE(index.name, QStringLiteral("index"));
        QCOMPARE(index.baseType, int(QAttribute::UnsignedShort));
        QCOMPARE(index.size, 1);

        TavrixPointcloudMapped cloud;
        const GeometryAttributeSpec& color = cloud.attributes().at(1);
        QCOMPARE(color.kind, int(GeometryAttributeSpec::Color));
        QCOMPARE(color.name, QAttribute::defaultColorAttributeName());
        QCOMPARE(color.baseType, int(QAttribute::UnsignedByte));
        QCOMPARE(color.byteStride, 4);
    }

private:
    static std::unique_ptr<LidarDataMapped> make(const QString& kind)
    {
        if (kind == QLatin1String("line")) {
            return std::make_unique<LineDataMapped>();
        }
        if (kind == QLatin1String("outline")) {
            return std::make_unique<BoxOutlineDataMapped>();
        }
        if (kind == QLatin1String("surface")) {
            return std::make_unique<BoxSurfaceDataMapped>();
        }
        if (kind == QLatin1String("cloud")) {
            return std::make_unique<TavrixPointcloudMapped>();
        }
        // A kind that matches none of the names, "base" among them, gets the plain base buffer, so
        // a misspelt kind in a data row is tested as the base.
        return std::make_unique<LidarDataMapped>();
    }
};

// Renames the main that the macro defines, so that it does not clash with another test's when
// linked together.
#define main tavrix_qtest_RenderBuffersTest
QTEST_GUILESS_MAIN(RenderBuffersTest)
#undef main
#include "RenderBuffersTest.moc"
