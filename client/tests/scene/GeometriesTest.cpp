// Geometries: attributes mirrored from render buffers, per-vertex colour,
// the point-size rewrite of the point material, the ground grid, and one copy
// per update however often the data connection comes back.

#include "scene/CommonGeometry.h"
#include "scene/GridGeometry.h"
#include "scene/LineDataMapped.h"
#include "scene/PointcloudGeometry.h"
#include "scene/TavrixPointcloudMapped.h"
#include "server_context/PointcloudContext.h"

#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QLineWidth>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QPointSize>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QTechnique>

#include <QSignalSpy>
#include <QtTest>

using Qt3DRender::QAttribute;

namespace {

// The single "}\n" closes main and marks where pointSizeRewrite expects the size line to go in.
// GL3_SHADER differs only in saying "in" for "attribute", yet must stay untouched.
const QByteArray POINT_SHADER =
    "attribute vec3 vertexPosition;\nuniform mat4 mvp;\nvoid main()\n{\n"
    "    gl_Position = mvp * vec4( vertexPosition, 1.0 );\n}\n";
const QByteArray GL3_SHADER = "in vec3 vertexPosition;\nuniform mat4 mvp;\nvoid main()\n{\n"
                              "    gl_Position = mvp * vec4( vertexPosition, 1.0 );\n}\n";

// Counts the copies the geometry makes: each copy asks the count once.
class CountingBuffer : public TavrixPointcloudMapped
{
public:
    int vertexCount() const override
    {
        ++asked;
        return TavrixPointcloudMapped::vertexCount();
    }
    // Mutable because vertexCount() is const. Tests set it to 0 just before the step they measure.
    mutable int asked = 0;
};

// Unlike with CountingBuffer, the number of questions per copy is not fixed here:
// commonGeometryUpdatesOncePerFrame first measures one copy and then compares.
class CountingLine : public LineDataMapped
{
public:
    int vertexCount() const override
    {
        ++asked;
        return LineDataMapped::vertexCount();
    }
    mutable int asked = 0;
};

class GeometryContext : public PointcloudContext
{
public:
    // Gives the tests a public way to setRenderBuffer().
    void setBuffer(std::shared_ptr<TavrixPointcloudMapped> buffer)
    {
        setRenderBuffer(std::move(buffer));
    }
};

// A material of one technique with a GL 2 style pass and a GL 3 style pass.
Qt3DRender::QMaterial* makeMaterial(Qt3DCore::QNode* parent)
{
    auto* material = new Qt3DRender::QMaterial(parent);
    auto* effect = new Qt3DRender::QEffect(material);
    auto* technique = new Qt3DRender::QTechnique(effect);
    // The order matters to the tests: passes[0] is the GL 2 style pass and passes[1] the GL 3
    // style one.
    for (const QByteArray& code : {POINT_SHADER, GL3_SHADER}) {
        auto* pass = new Qt3DRender::QRenderPass(technique);
        auto* program = new Qt3DRender::QShaderProgram(pass);
        program->setVertexShaderCode(code);
        pass->setShaderProgram(program);
        technique->addRenderPass(pass);
    }
    effect->addTechnique(technique);
    material->setEffect(effect);
    return material;
}

QVector<Qt3DRender::QRenderPass*> passesOf(Qt3DRender::QMaterial* material)
{
    // Looks at the first technique only, which is enough for makeMaterial() but would miss passes
    // of a second one.
    return material->effect()->techniques().first()->renderPasses();
}

// Collects the states of one type instead of stopping at the first, so that a test can notice a
// state added twice.
template <typename State>
QVector<State*> statesOf(Qt3DRender::QRenderPass* pass)
{
    QVector<State*> states;
    for (auto* state : pass->renderStates()) {
        if (auto* typed = qobject_cast<State*>(state)) {
            states << typed;
        }
    }
    return states;
}

QAttribute* attributeNamed(Qt3DRender::QGeometry& geometry, const QString& name)
{
    for (QAttribute* attribute : geometry.attributes()) {
        if (attribute->name() == name) {
            return attribute;
        }
    }
    // Null is an expected answer: perVertexColour uses it to check that the colour attribute has
    // been removed.
    return nullptr;
}

} // namespace

class GeometriesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commonGeometryFollowsItsBuffer()
    {
        CommonGeometry geometry;
        QCOMPARE(geometry.attributes().size(), 1);
        // The pointer is taken once and used to the end, so the geometry has to update this
        // attribute in place rather than replace it.
        QAttribute* position = geometry.attributes().first();
        QCOMPARE(position->name(), QAttribute::defaultPositionAttributeName());
        QCOMPARE(position->count(), 0u);
        QCOMPARE(geometry.boundingVolumePositionAttribute(), position);

        auto line = std::make_shared<LineDataMapped>();
        // A vertex is three floats, 12 bytes, so 24 bytes make the 2 vertices expected below.
        line->vertices = QByteArray(24, '\0');
        geometry.setDataMapped(line);
        QCOMPARE(geometry.attributes().size(), 1);
        QCOMPARE(position->count(), 2u);
        QCOMPARE(position->buffer()->data(), line->vertices);

        // This drops the test's own share. The count falls to 0 only if the geometry does not keep
        // the buffer alive itself.
        line.reset();
        geometry.onDataUpdated();
        QCOMPARE(position->count(), 0u);
    }

    // Each reconnection refreshes, yet an update still copies once.
    void commonGeometryUpdatesOncePerFrame()
    {
        GeometryContext context;
        CommonGeometry geometry;
        auto line = std::make_shared<CountingLine>();
        geometry.setDataMapped(line);
        geometry.setContext(&context);
        // Three connections in a row stand for a stream that came back. If each added another
        // subscription to dataUpdated, the count below would be a multiple of one copy's.
        for (int i = 0; i < 3; ++i) {
            Q_EMIT context.dataConnected();
        }
        line->vertices = QByteArray(48, '\0');
        line->asked = 0;
        // A direct call, without the context's signals, shows how often a single copy asks for the
        // count. The same update through the signal must then match it.
        geometry.onDataUpdated();
        const int oneCopy = line->asked;
        line->asked = 0;
        Q_EMIT context.dataUpdated();
        QCOMPARE(line->asked, oneCopy);
        QCOMPARE(geometry.attributes().first()->count(), 4u);

        // Detaching must also end the subscription, so the next dataUpdated may not touch the line
        // at all.
        geometry.setContext(nullptr); // no longer follows the old context
        line->asked = 0;
        Q_EMIT context.dataUpdated();
        QCOMPARE(line->asked, 0);
    }

    void perVertexColour()
    {
        CommonGeometry geometry;
        auto line = std::make_shared<LineDataMapped>();
        geometry.setDataMapped(line);
        geometry.setAllVertexesColorMode(true);
        geometry.setAmbientColor(QColor(0xff, 0x80, 0x00));
        QAttribute* color = attributeNamed(geometry, QAttribute::defaultColorAttributeName());
        QVERIFY(color);
        QCOMPARE(color->count(), 0u); // no vertices: only the colour is kept
        QVERIFY(color->buffer()->data().isEmpty());

        // 36 bytes are 3 vertices, and the colour set earlier is now repeated for each as four
        // bytes, red, green, blue and alpha: ff 80 00 ff.
        line->vertices = QByteArray(36, '\0');
        geometry.onDataUpdated();
        QCOMPARE(color->count(), 3u);
        QCOMPARE(color->buffer()->data(), QByteArray::fromHex("ff8000ffff8000ffff8000ff"));

        // Created after the mode was switched on, so it counts only the switch back.
        QSignalSpy mode(&geometry, &CommonGeometry::allVertexesColorModeChanged);
        geometry.setAllVertexesColorMode(false);
        QVERIFY(!geometry.allVertexesColorMode());
        QVERIFY(!attributeNamed(geometry, QAttribute::defaultColorAttributeName()));
        QCOMPARE(mode.count(), 1);
    }

    void pointSizeRewrite()
    {
        Qt3DRender::QGeometryRenderer renderer;
        auto* geometry = new PointcloudGeometry(&renderer);
        Qt3DRender::QMaterial* material = makeMaterial(&renderer);
        QSignalSpy changed(geometry, &PointcloudGeometry::materialChanged);
        geometry->setMaterial(material);
        QCOMPARE(changed.count(), 1);
        const auto passes = passesOf(material);
        // The shader up to, but not including, its closing brace. The rewritten code is this, the
        // size line and a "}" with no newline after it.
        const QByteArray head = POINT_SHADER.left(POINT_SHADER.indexOf("}\n"));
        QCOMPARE(passes[0]->shaderProgram()->vertexShaderCode(),
                 head + "    gl_PointSize = 1.0;\n}");

        // The new size must replace the line written before. Appending would leave 1.0 and 3.0 in
        // the code together, and the exact comparison would fail.
        geometry->setPointSize(3);
        QCOMPARE(passes[0]->shaderProgram()->vertexShaderCode(),
                 head + "    gl_PointSize = 3.0;\n}");
        geometry->setPointSize(5);
        QCOMPARE(passes[0]->shaderProgram()->vertexShaderCode(),
                 head + "    gl_PointSize = 5.0;\n}");
        // The GL 3 pass keeps its code; both passes get a fixed size state.
        QCOMPARE(passes[1]->shaderProgram()->vertexShaderCode(), GL3_SHADER);
        // Three sizes have been applied by now, 1, 3 and 5. Finding one state per pass shows that
        // it is reused and not added again.
        for (auto* pass : passes) {
            const auto sizes = statesOf<Qt3DRender::QPointSize>(pass);
            QCOMPARE(sizes.size(), 1);
            QCOMPARE(sizes.first()->value(), 5.0f);
            QCOMPARE(sizes.first()->sizeMode(), Qt3DRender::QPointSize::Fixed);
        }

        // The same material again: no signal, but the code is rewritten.
        passes[0]->shaderProgram()->setVertexShaderCode(POINT_SHADER);
        // The rewrite may not depend on the material having changed: the shader code was just put
        // back, and the size 5 has to return.
        geometry->setMaterial(material);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(passes[0]->shaderProgram()->vertexShaderCode(),
                 head + "    gl_PointSize = 5.0;\n}");

        // This source has a main but no gl_Position line, and has to come back unchanged.
        QCOMPARE(PointcloudGeometry::withPointSize("attribute vec3 p;\nvoid main() {}\n", 2),
                 QByteArray("attribute vec3 p;\nvoid main() {}\n"));
    }

    void gridTables_data()
    {
        QTest::addColumn<QRect>("viewport");
        QTest::addColumn<float>("cell");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // x0 and x1 lie half the grid's width on either side of the middle between the viewport's
        // left and right(), where right() is left + width - 1. For left 0 and width 10 the middle
        // is 4.5; 4 columns of 4 span 16, so the grid runs from 4.5 - 8 = -3.5 to 4.5 + 8 = 12.5.
        QTest::addColumn<float>("x0");
        QTest::addColumn<float>("x1");
        QTest::newRow("400 by 10")
            << QRect(-200, -200, 400, 400) << 10.0f << 40 << 40 << -200.5f << 199.5f;
        // 400 / 0.25 = 1600 cells each way; the outer lines stay where the coarser grid has them.
        QTest::newRow("400 by 0.25")
            << QRect(-200, -200, 400, 400) << 0.25f << 1600 << 1600 << -200.5f << 199.5f;
        // ceil(2.5) = 3 columns, raised to an even 4.
        QTest::newRow("width 10 by 4") << QRect(0, 0, 10, 8) << 4.0f << 4 << 2 << -3.5f << 12.5f;
    }

    void gridTables()
    {
        QFETCH(QRect, viewport);
        QFETCH(float, cell);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(float, x0);
        QFETCH(float, x1);
        GridGeometry grid;
        grid.setGridCellSize(cell);
        grid.setViewport(viewport);
        // A row of n cells is bounded by n + 1 lines, once for the columns and once for the rows,
        // hence the 2.
        const int lines = columns + rows + 2;
        QCOMPARE(grid.attributes().size(), 1);
        QCOMPARE(grid.attributes().first()->count(), uint(2 * lines));
        const auto* v = reinterpret_cast<const float*>(grid.lineVertices().constData());
        // Two vertices per line, each of three floats or 12 bytes.
        QCOMPARE(grid.lineVertices().size(), lines * 2 * 12);
        QCOMPARE(v[0], x0);                         // first vertical line
        // A line takes 6 floats and the vertical ones come first, numbered 0 to columns. With 40
        // columns the last vertical line starts at float 240, the first horizontal one at 246 and
        // its second end at 249.
        QVERIFY(qAbs(v[columns * 6] - x1) < 1e-3f); // last vertical line
        QCOMPARE(v[(columns + 1) * 6], x0);         // first horizontal line starts at x0
        QVERIFY(qAbs(v[(columns + 1) * 6 + 3] - x1) < 1e-3f);
        // The third float of each vertex is z, so the grid lies flat at height 0.
        for (int i = 0; i < lines * 2; ++i) {
            QCOMPARE(v[i * 3 + 2], 0.0f);
        }
    }

    void gridOrderOfWrites()
    {
        GridGeometry grid;
        QSignalSpy cellChanged(&grid, &GridGeometry::gridCellSizeChanged);
        // Without a viewport there is nothing to build yet: the size is kept but neither announced
        // nor turned into vertices.
        grid.setGridCellSize(4.0f);
        QCOMPARE(cellChanged.count(), 0);
        QVERIFY(grid.attributes().isEmpty());
        // An empty rectangle counts as no viewport, so there is still no attribute.
        grid.setViewport(QRect());
        QVERIFY(grid.attributes().isEmpty());
        grid.setViewport(QRect(0, 0, 10, 8));
        // Shows that the size set earlier was kept: 4 columns and 2 rows need 5 + 3 = 8 lines,
        // which is 16 vertices.
        QCOMPARE(grid.attributes().first()->count(), uint(2 * (4 + 2 + 2)));

        // A cell size that makes no grid keeps the previous one.
        for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
            // Set before each call, since QtTest also fails the test when an announced message
            // does not arrive. So the warning itself is required for each bad size.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("grid cell size .* makes no grid"));
            grid.setGridCellSize(bad);
            QCOMPARE(grid.attributes().size(), 1);
            QCOMPARE(grid.attributes().first()->count(), uint(2 * (4 + 2 + 2)));
        }
    }

    void gridLineWidthBeforeMaterial()
    {
        Qt3DRender::QGeometryRenderer renderer;
        auto* grid = new GridGeometry(&renderer);
        QSignalSpy width(grid, &GridGeometry::lineWidthChanged);
        // With no material there is no pass to carry the width, so it waits, and lineWidthChanged
        // comes only with setMaterial().
        grid->setLineWidth(0.5f);
        QCOMPARE(width.count(), 0);
        Qt3DRender::QMaterial* material = makeMaterial(&renderer);
        grid->setMaterial(material);
        QCOMPARE(width.count(), 1);
        for (auto* pass : passesOf(material)) {
            const auto states = statesOf<Qt3DRender::QLineWidth>(pass);
            QCOMPARE(states.size(), 1);
            QCOMPARE(states.first()->value(), 0.5f);
            QVERIFY(states.first()->smooth());
        }
    }

    // However often the data connection comes back, each update copies the
    // buffer once; a new connection clears it. A lost connection leaves the
    // copy and the buffer as they are: its stream may come back, and the
    // buffer ages out what a stopped one left.
    void oneCopyPerUpdate()
    {
        GeometryContext context;
        auto buffer = std::make_shared<CountingBuffer>();
        context.setBuffer(buffer);
        PointcloudGeometry geometry;
        geometry.setContext(&context);
        // The same context a second time must not subscribe twice, or the buffer would be asked
        // more than once per update below.
        geometry.setContext(&context);
        for (int i = 0; i < 3; ++i) {
            buffer->vertices = QByteArray(24, 'x');
            Q_EMIT context.dataConnected();
            // Checked right after the signal, so the clearing has to happen within the emit. The
            // buffer is refilled each round to make every connection prove it.
            QVERIFY(buffer->vertices.isEmpty());
        }
        QAttribute* position = attributeNamed(geometry, QAttribute::defaultPositionAttributeName());
        QVERIFY(position);
        QCOMPARE(geometry.boundingVolumePositionAttribute(), position);
        QVERIFY(attributeNamed(geometry, QAttribute::defaultColorAttributeName()));
        // Three vertices of 12 bytes and three colours of 4 bytes: the two arrays have to describe
        // the same number of points.
        buffer->vertices = QByteArray(36, 'x');
        buffer->colors = QByteArray(12, 'x');
        buffer->asked = 0;
        Q_EMIT context.dataUpdated();
        QCOMPARE(buffer->asked, 1);
        QCOMPARE(position->buffer()->data(), buffer->vertices);
        QCOMPARE(geometry.vertexCount(), 3u);
        QCOMPARE(position->count(), 3u);

        Q_EMIT context.dataDisconnected();
        // Unlike dataConnected, which empties the buffer, this signal has to leave both the copy
        // and the source alone.
        QCOMPARE(geometry.vertexCount(), 3u);
        QCOMPARE(position->count(), 3u);
        QCOMPARE(buffer->vertices.size(), 36);
    }
};

// QTEST_GUILESS_MAIN defines a function called main. Renaming it lets this file be linked with
// others that have a main, and the #undef afterwards ends the renaming.
#define main tavrix_qtest_GeometriesTest
// Guiless is enough: geometries and materials are only built and inspected, with no window opened.
QTEST_GUILESS_MAIN(GeometriesTest)
#undef main
#include "GeometriesTest.moc"
