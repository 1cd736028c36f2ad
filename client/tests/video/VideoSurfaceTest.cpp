// Surfaces in the lists of their outputs: joined once, moved from one output
// to another, and left without a source by an output destroyed first.
#include "video/QmlVideoOutput.h"
#include "video/QmlVideoSurface.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using korvanta::video::QmlVideoOutput;
using korvanta::video::QmlVideoSurface;
using Surfaces = QList<QmlVideoSurface*>;

class VideoSurfaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameSourceTwiceJoinsOnce()
    {
        QmlVideoOutput output;
        QmlVideoSurface surface;
        // The spy is attached before the first setSource, so a count of 1 means the repeated call
        // neither joined again nor signalled.
        QSignalSpy changed(&surface, &QmlVideoSurface::sourceChanged);
        surface.setSource(&output);
        surface.setSource(&output);
        QCOMPARE(surface.source(), &output);
        QCOMPARE(output.surfaces(), Surfaces{&surface});
        QCOMPARE(changed.count(), 1);
    }

    void movesBetweenOutputs()
    {
        QmlVideoOutput first;
        QmlVideoOutput second;
        QmlVideoSurface surface;
        QmlVideoSurface other;
        other.setSource(&first);
        surface.setSource(&first);
        // The list keeps the order of joining: other came first, so it stands before surface.
        QCOMPARE(first.surfaces(), (Surfaces{&other, &surface}));

        surface.setSource(&second);
        QCOMPARE(first.surfaces(), Surfaces{&other});
        QCOMPARE(second.surfaces(), Surfaces{&surface});

        // A null source takes the surface out of its output's list; the output it had left earlier
        // keeps its own surface.
        surface.setSource(nullptr);
        QVERIFY(second.surfaces().isEmpty());
        QCOMPARE(first.surfaces(), Surfaces{&other});
    }

    // Under AddressSanitizer a surface that read its freed output fails here.
    void outputDestroyedFirstLeavesNoSource()
    {
        auto output = std::make_unique<QmlVideoOutput>();
        QmlVideoSurface surface;
        surface.setSource(output.get());
        // Attached after setSource, so the one signal counted comes from the output's destruction.
        QSignalSpy changed(&surface, &QmlVideoSurface::sourceChanged);
        output.reset();
        QVERIFY(!surface.source());
        QCOMPARE(changed.count(), 1);

        // Losing its output must leave the surface usable: it can still join a new one.
        QmlVideoOutput next;
        surface.setSource(&next);
        QCOMPARE(next.surfaces(), Surfaces{&surface});
    }

    void surfaceDestroyedFirstLeavesTheList()
    {
        QmlVideoOutput output;
        auto surface = std::make_unique<QmlVideoSurface>();
        surface->setSource(&output);
        // The list holds plain pointers, so a surface that stayed in it after its destruction
        // would dangle.
        surface.reset();
        QVERIFY(output.surfaces().isEmpty());
    }
};

// Renames the main function that QTEST_MAIN expands to, giving this test an entry point of its
// own.
#define main tavrix_qtest_VideoSurfaceTest
QTEST_MAIN(VideoSurfaceTest)
#undef main
#include "VideoSurfaceTest.moc"
