// The point-cloud render buffer: which clouds a rebuild draws, in which
// colours, its frame period, and whole rebuilds while the GUI thread changes
// colours, modes and hidden sensors.

#include "SceneTestSupport.h"

#include "messages/UiMsgBoard.h"
#include "scene/ColorPickerModel.h"
#include "scene/PointcloudGeometry.h"
#include "scene/TavrixPointcloudMapped.h"
#include "server_context/PointcloudContext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <atomic>
#include <thread>

using korvanta::tavrix::messaging::UiMsgBoard;
using scene_test::cloudOf;
using scene_test::colorAt;
using scene_test::ManualClock;
using scene_test::xAt;

namespace {

QJsonObject colorEntry(const QString& name, const QString& color, bool enabled)
{
    return QJsonObject{{"IP", "10.0.0.1"}, {"name", name}, {"color", color}, {"enabled", enabled}};
}

// The drawn sensors of a rebuilt buffer as "marker:colour" per block, in
// array order; fails the test when a block is not one colour.
QStringList blocks(const TavrixPointcloudMapped& buffer)
{
    QStringList out;
    const int n = buffer.vertexCount();
    for (int i = 0; i < n; ++i) {
        const QString entry = QStringLiteral("%1:%2")
                                  .arg(xAt(buffer, i))
                                  .arg(colorAt(buffer, i).name(QColor::HexArgb));
        if (out.isEmpty() || out.last() != entry) {
            out << entry;
        }
    }
    return out;
}

class TestContext : public PointcloudContext
{
public:
    void setBuffer(std::shared_ptr<TavrixPointcloudMapped> buffer)
    {
        setRenderBuffer(std::move(buffer));
    }
};

} // namespace

class PointcloudBufferTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        buffer = std::make_unique<TavrixPointcloudMapped>();
        buffer->setClock(clock.function());
    }

    void newestFreshCloudsOnly()
    {
        buffer->addCloud(cloudOf("a", 3, 1.0f));
        buffer->addCloud(cloudOf("a", 5, 2.0f));
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), 5);
        QCOMPARE(buffer->colors.size(), 20);
        QCOMPARE(xAt(*buffer, 0), 2.0f);

        // A stall: with the newest cloud 500 ms old all are still drawn,
        // 501 ms drops them for good.
        buffer->addCloud(cloudOf("b", 2, 3.0f));
        clock.advanceMs(500);
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), 7);
        clock.advanceMs(1);
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), 0);
    }

    // While another sensor's clouds flow, a late sensor keeps its last cloud
    // (no blank while its next one is decoded), up to 5 s of silence.
    void lateSensorKeepsItsCloudWhileOthersFlow()
    {
        buffer->addCloud(cloudOf("late", 2, 1.0f));
        for (int ms = 100; ms <= 5000; ms += 100) {
            clock.advanceMs(100);
            buffer->addCloud(cloudOf("steady", 3, 2.0f));
            buffer->commitFrame();
            QVERIFY2(buffer->vertexCount() == 5, qPrintable(QString::number(ms)));
        }
        clock.advanceMs(1);
        buffer->addCloud(cloudOf("steady", 3, 2.0f));
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), 3);
        QCOMPARE(xAt(*buffer, 0), 2.0f);
    }

    // Clouds held through a cut of their stream are drawn however long it
    // lasts, and the cut does not age them, also what is taken meanwhile
    // (decoded before the cut); once let go they age on from where they
    // were. Without a hold the same silence drops them at 501 ms, as
    // newestFreshCloudsOnly pins.
    void heldCloudsStayThroughACut_data()
    {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<int>("stallInMs");
        // Ages 100 ms as the hold began: the stall comes 400 ms after it ends.
        QTest::newRow("nothing taken while held") << "" << 5 << 400;
        // Taken as the hold began: 500 ms.
        QTest::newRow("results taken while held") << "results" << 5 << 500;
        QTest::newRow("a cloud taken while held") << "cloud" << 7 << 500;
    }

    void heldCloudsStayThroughACut()
    {
        QFETCH(QString, taken);
        QFETCH(int, drawn);
        QFETCH(int, stallInMs);
        buffer->addCloud(cloudOf("a", 2, 1.0f));
        buffer->addCloud(cloudOf("b", 3, 2.0f));
        clock.advanceMs(100);
        buffer->holdClouds(true);
        // Whether the buffer draws `expected` points through 10 s of frames.
        const auto silence = [&](int expected) {
            for (int ms = 0; ms < 10000; ms += 1000) {
                clock.advanceMs(1000);
                buffer->commitFrame();
                if (buffer->vertexCount() != expected) {
                    qWarning() << buffer->vertexCount() << "points drawn after" << ms << "ms";
                    return false;
                }
            }
            return true;
        };
        QVERIFY(silence(5));
        if (taken == "results") {
            buffer->noteResultsTaken();
        } else if (taken == "cloud") {
            buffer->addCloud(cloudOf("a", 4, 3.0f));
        }
        // Held again while held: the hold keeps its start.
        buffer->holdClouds(true);
        QVERIFY(silence(drawn));
        QCOMPARE(buffer->framePeriod(), taken == "cloud" ? 50u : 100u);

        // b, as old as when the cut came, is no sensor silent for 5 s.
        buffer->holdClouds(false);
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), drawn);
        clock.advanceMs(stallInMs);
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), drawn);
        clock.advanceMs(1);
        buffer->commitFrame();
        QCOMPARE(buffer->vertexCount(), 0);
    }

    void framePeriod()
    {
        QCOMPARE(buffer->framePeriod(), 100u);
        buffer->addCloud(cloudOf("a", 1));
        clock.advanceMs(21);
        buffer->addCloud(cloudOf("b", 1));
        clock.advanceMs(10);
        buffer->commitFrame(); // ages 31 and 10
        QCOMPARE(buffer->framePeriod(), 20u);
        clock.advanceMs(600);
        buffer->commitFrame(); // nothing left: the period stays
        QCOMPARE(buffer->vertexCount(), 0);
        QCOMPARE(buffer->framePeriod(), 20u);
    }

    void renderModes()
    {
        UiMsgBoard board;
        TavrixPointcloudMapped subscribed; // subscribes to the board built above
        subscribed.setClock(clock.function());
        const QString white = QColor(Qt::white).name(QColor::HexArgb);
        const QString firstPalette = QStringLiteral("#ff50e3c2");
        struct Step
        {
            const char* mode;
            QStringList drawn;
        };
        const Step steps[] = {
            {"SPLIT", {"1:" + firstPalette}}, {"FUSED", {"1:" + white}},
            {"fused", {"1:" + white}},        {"HIDDEN", {}},
            {"SPLIT", {"1:" + firstPalette}},
        };
        subscribed.setCustomSensorColor(colorEntry("a", "#ff0000", true)); // ignored in FUSED
        subscribed.setCustomSensorColors(QJsonArray{}); // replaced: back to the palette
        for (const Step& step : steps) {
            subscribed.addCloud(cloudOf("a", 2, 1.0f));
            board.dispatchMessage(QStringLiteral("POINTCLOUD_RENDERING"),
                                  QString::fromLatin1(step.mode));
            subscribed.commitFrame();
            QCOMPARE(blocks(subscribed), step.drawn);
        }

        // Hidden mode ages nothing; the first rebuild after it drops what went stale.
        board.dispatchMessage(QStringLiteral("POINTCLOUD_RENDERING"), QStringLiteral("HIDDEN"));
        clock.advanceMs(600);
        subscribed.commitFrame();
        QCOMPARE(subscribed.vertexCount(), 0);
        board.dispatchMessage(QStringLiteral("POINTCLOUD_RENDERING"), QStringLiteral("SPLIT"));
        subscribed.commitFrame();
        QCOMPARE(subscribed.vertexCount(), 0);
    }

    void sensorColours()
    {
        const QStringList palette = tavrix_ui::ColorPickerModel::defaultColorList();
        auto argb = [](const QString& name) { return QColor(name).name(QColor::HexArgb); };
        // Sixteen sensors seen in one rebuild, named out of order: palette
        // colours go in ascending id order and the sixteenth wraps around.
        for (int i = 15; i >= 0; --i) {
            buffer->addCloud(cloudOf(
                QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), 1, float(i)));
        }
        buffer->commitFrame();
        QStringList expected;
        for (int i = 0; i < 16; ++i) {
            expected << QStringLiteral("%1:%2").arg(i).arg(argb(palette.at(i % 15)));
        }
        QCOMPARE(blocks(*buffer), expected);
        // Kept on the next rebuild.
        buffer->commitFrame();
        QCOMPARE(blocks(*buffer), expected);

        // Custom entries: a chosen colour, disabled = black, unknown text =
        // black, empty name ignored.
        buffer->setCustomSensorColors(
            QJsonArray{colorEntry("s00", "#0000ff", true), colorEntry("s01", "#0000ff", false),
                       colorEntry("s02", "no colour", true), colorEntry("", "#00ff00", true)});
        buffer->updateSensorsToHide("s03", false);
        buffer->updateSensorsToHide("s03", false);
        buffer->updateSensorsToHide("s04", false);
        buffer->updateSensorsToHide("s04", true);
        buffer->commitFrame();
        const QStringList drawn = blocks(*buffer);
        QCOMPARE(drawn.mid(0, 4), (QStringList{"0:#ff0000ff", "1:#ff000000", "2:#ff000000",
                                               "4:" + argb(palette.at(1))}));
        // s04 re-entered the palette after the replacement, which counts on
        // from 16 rather than starting over.
        QCOMPARE(drawn.size(), 15);
        buffer->updateSensorsToHide("s03", true);
        buffer->commitFrame();
        QCOMPARE(blocks(*buffer).size(), 16);
    }

    // The render thread may drop a replaced buffer's last share while the GUI
    // thread delivers a colour change to it: the buffer still gets that
    // change, and ends on the GUI thread afterwards.
    void lastShareDroppedOnTheRenderThread()
    {
        auto shared = TavrixPointcloudMapped::makeShared();
        QThread* endedOn = nullptr;
        QObject::connect(shared.get(), &QObject::destroyed,
                         [&endedOn] { endedOn = QThread::currentThread(); });
        TavrixPointcloudMapped* buffer = shared.get();
        std::thread render([held = std::move(shared)]() mutable { held.reset(); });
        render.join();
        QVERIFY(!endedOn);
        Q_EMIT tavrix_ui::ColorPickerModel::instance()->customSensorColors(
            QJsonArray{colorEntry("lidar1", "#ff0000", true)});
        buffer->addCloud(cloudOf("lidar1", 3, 1.0f));
        buffer->commitFrame();
        QCOMPARE(blocks(*buffer), QStringList{"1:#ffff0000"});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(endedOn, QThread::currentThread());

        // Dropped on its own thread, it ends at once.
        endedOn = nullptr;
        shared = TavrixPointcloudMapped::makeShared();
        QObject::connect(shared.get(), &QObject::destroyed,
                         [&endedOn] { endedOn = QThread::currentThread(); });
        shared.reset();
        QCOMPARE(endedOn, QThread::currentThread());
    }

    // The render thread adds and commits while the GUI thread changes
    // colours, modes and hidden sensors and new data connections clear the
    // buffer. Every rebuild, seen under the buffer's mutex right after it, is
    // whole: matching array sizes and one colour per sensor block.
    void concurrentChanges()
    {
        TestContext context;
        auto shared = std::make_shared<TavrixPointcloudMapped>();
        context.setBuffer(shared);
        PointcloudGeometry geometry;
        geometry.setContext(&context);

        std::atomic<bool> stop{false};
        std::atomic<int> rebuilds{0};
        std::atomic<bool> failed{false};
        QString failure; // written by the render thread only, read after it ends
        std::thread render([&] {
            while (!stop.load() && failure.isEmpty()) {
                for (int s = 0; s < 4; ++s) {
                    shared->addCloud(cloudOf("lidar" + std::to_string(s), 200 + s, float(s)));
                }
                std::lock_guard<std::recursive_mutex> lock(shared->mutex);
                shared->commitFrame();
                if (shared->vertices.size() / 12 != shared->colors.size() / 4) {
                    failure = QStringLiteral("array sizes differ");
                }
                QSet<float> seen;
                float previous = -1.0f;
                for (int i = 0; i < shared->vertexCount(); ++i) {
                    const float x = xAt(*shared, i);
                    if (x != previous && !seen.contains(x)) {
                        seen.insert(x);
                    } else if (x != previous) {
                        failure = QStringLiteral("a sensor's block is split");
                    } else if (colorAt(*shared, i) != colorAt(*shared, i - 1)) {
                        failure = QStringLiteral("two colours in one block");
                    }
                    previous = x;
                }
                ++rebuilds;
                failed = !failure.isEmpty();
            }
        });
        const char* modes[] = {"SPLIT", "FUSED", "HIDDEN"};
        for (int i = 0; i < 3000 && !failed.load(); ++i) {
            shared->setCustomSensorColors(
                QJsonArray{colorEntry("lidar1", i % 2 ? "#ff0000" : "#00ff00", i % 3 != 0)});
            shared->setCustomSensorColor(colorEntry("lidar2", "#0000ff", true));
            shared->updateSensorsToHide("lidar" + std::to_string(i % 4), i % 2 == 0);
            shared->setRenderMode(QString::fromLatin1(modes[i % 3]));
            if (i % 50 == 0) {
                Q_EMIT context.dataConnected();
            }
            if (i % 10 == 0) {
                Q_EMIT context.dataUpdated();
            }
        }
        stop = true;
        render.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(rebuilds.load() > 0);
    }

private:
    ManualClock clock;
    std::unique_ptr<TavrixPointcloudMapped> buffer;
};

#define main tavrix_qtest_PointcloudBufferTest
QTEST_GUILESS_MAIN(PointcloudBufferTest)
#undef main
#include "PointcloudBufferTest.moc"
