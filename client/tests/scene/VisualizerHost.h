#pragma once

#include "scene/TavrixRootEntity.h"
#include "server_context/TavrixPointcloudContext.h"
#include "settings/TavrixVisualizerSettings.h"

#include <Qt3DCore/QEntity>
#include <Qt3DRender/QAbstractRayCaster>
#include <Qt3DRender/QCamera>

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantList>
#include <QVariantMap>
#include <QVector3D>
#include <QtTest>

#include <memory>

namespace visualizer_test {

// The 3-D view in a window of 1000 x 500 with a real server context (never
// connected) and the main form's counter-line flags, as the main form holds
// them.
inline const QByteArray HOST_QML = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Korvanta 1.0
Window {
    id: mainWindow
    width: 1000; height: 500; visible: true
    signal windowResized()
    Item {
        id: mainForm
        property bool newCounterLineStarted: false
        property bool counterLineStartDrawing: false
    }
    PointcloudContext { id: serverContext; objectName: "serverContext" }
    PointCloudVisualizer { id: visualizer; objectName: "visualizer"; anchors.fill: parent }
}
)";

// One start of the view; destroying it closes the view as the client does.
struct VisualizerHost
{
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* view = nullptr;
    TavrixPointcloudContext* context = nullptr;
    TavrixRootEntity* root = nullptr;
    Qt3DRender::QCamera* camera = nullptr;

    bool start(QQmlEngine& engine)
    {
        // The X server's own pointer stays off the window: shown under it,
        // the window would take its entry at any moment of a test, among the
        // test's own mouse events and at another point. The test's first
        // move over a window is then its pointer's entry.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.bottomRight());
        QQmlComponent component(&engine);
        component.setData(HOST_QML,
                          QUrl(QStringLiteral("qrc:/gui/qml/view/visualizer_test_host.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return false;
        }
        view = window->findChild<QQuickItem*>(QStringLiteral("visualizer"));
        context = window->findChild<TavrixPointcloudContext*>(QStringLiteral("serverContext"));
        root = view ? qobject_cast<TavrixRootEntity*>(
                          view->property("rootQt3DEntity").value<QObject*>())
                    : nullptr;
        camera =
            root ? root->findChild<Qt3DRender::QCamera*>(QStringLiteral("mainCamera")) : nullptr;
        if (!view || !context || !root || !camera || !QTest::qWaitForWindowExposed(window.get()))
            return false;
        // The test's own pointer starts off the window too: a first move to
        // the point where the test of an earlier window left it would not
        // change the pointer's position and reach no item.
        QTest::mouseMove(window.get(), QPoint(-1, -1));
        return true;
    }

    void stop()
    {
        window.reset();
        view = nullptr;
        context = nullptr;
        root = nullptr;
        camera = nullptr;
    }

    // Takes the ray caster off the grid, so that only the hits a test hands
    // to the view (takeRayCastHits) reach it; false when the view has none.
    [[nodiscard]] bool detachRayCaster()
    {
        auto* grid = root->findChild<Qt3DCore::QEntity*>(QStringLiteral("gridEntity"));
        auto* caster =
            root->findChild<Qt3DRender::QAbstractRayCaster*>(QStringLiteral("screenRayCaster"));
        if (!grid || !caster)
            return false;
        grid->removeComponent(caster);
        return true;
    }

    // Hands the view a ray-cast result: one hit per world point (none:
    // empty); false when the view did not take it.
    [[nodiscard]] bool hits(std::initializer_list<QVector3D> points)
    {
        QVariantList list;
        for (const QVector3D& p : points) {
            list.append(QVariantMap{{QStringLiteral("worldIntersection"), QVariant::fromValue(p)}});
        }
        return QMetaObject::invokeMethod(view, "takeRayCastHits", Q_ARG(QVariant, list));
    }

    QVariant call(const char* function, const QVariant& a = QVariant(),
                  const QVariant& b = QVariant())
    {
        QVariant result;
        const bool ok =
            !a.isValid() ? QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result))
            : !b.isValid()
                ? QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, a))
                : QMetaObject::invokeMethod(view, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        if (!ok) {
            qWarning("no function %s", function);
        }
        return result;
    }

    float distance() const { return (camera->position() - camera->viewCenter()).length(); }
};

inline korvanta::TavrixVisualizerSettings& settings()
{
    return *korvanta::TavrixVisualizerSettings::getInstance();
}

} // namespace visualizer_test
