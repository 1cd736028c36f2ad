#pragma once

#include "qml/QmlRegistration.h"
#include "scene/DrawOnDemand.h"
#include "scene/TavrixPointcloudMapped.h"
#include "scene/TavrixRootEntity.h"
#include "server_context/PointcloudContext.h"
#include "stream/StreamCloud.h"

#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace scene_test {

// A cloud of n points of one sensor, all at x = marker (so that a test can
// tell the sensors' blocks apart in a rebuilt array).
inline StreamCloud cloudOf(const std::string& sensor, std::size_t n, float marker = 0.0f)
{
    StreamCloud::storage_type columns;
    auto& points = columns.get<StreamCloudPoint>();
    auto& intensities = columns.get<StreamCloudIntensity>();
    points.reserve(n);
    intensities.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        points.push_back(StreamCloudPoint(marker, static_cast<float>(i), 1.0f));
        intensities.push_back(StreamCloudIntensity{1.0f});
    }
    StreamCloudHeader header;
    header.get<korvanta::kcl::Dim<2, 0>>()[0] = 1;
    header.get<korvanta::kcl::Dim<2, 0>>()[1] = static_cast<std::int64_t>(n);
    header.get<korvanta::kcl::SensorID>().value = sensor;
    return StreamCloud(std::move(header), std::move(columns));
}

// The colour of vertex i of a rebuilt buffer, as R, G, B, A bytes.
inline QColor colorAt(const TavrixPointcloudMapped& buffer, int i)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.colors.constData()) + i * 4;
    return QColor(bytes[0], bytes[1], bytes[2], bytes[3]);
}

inline float xAt(const TavrixPointcloudMapped& buffer, int i)
{
    float x;
    std::memcpy(&x, buffer.vertices.constData() + i * 12, 4);
    return x;
}

// A steady clock the test moves by hand.
struct ManualClock
{
    std::int64_t nowNs = 1'000'000'000'000;
    void advanceMs(std::int64_t ms) { nowNs += ms * 1'000'000; }
    TavrixPointcloudMapped::Clock function()
    {
        return [this] { return nowNs; };
    }
};

// The view's frames on demand, or null.
inline DrawOnDemand* drawOnDemandOf(QQuickWindow& window)
{
    auto* frames = window.findChild<DrawOnDemand*>();
    return frames || !window.contentItem() ? frames
                                           : window.contentItem()->findChild<DrawOnDemand*>();
}

// The points of a geometry as Qt3D has them: its position attribute's
// buffer, as far as the attribute counts.
inline QByteArray positionsOf(const Qt3DRender::QGeometry& geometry)
{
    for (const Qt3DRender::QAttribute* attribute : geometry.attributes()) {
        if (attribute->name() == Qt3DRender::QAttribute::defaultPositionAttributeName() &&
            attribute->buffer()) {
            return attribute->buffer()->data().left(int(attribute->count()) * 12);
        }
    }
    return {};
}

// Waits until the view has drawn what it was given (its frames come on
// demand: every change in a presented frame and the settling frame after
// them) and grabs it. TAVRIX_SCENE_KEEP_GRABS keeps each grab as
// <prefix>_<n>.png.
inline QImage grabWhenSettled(QQuickWindow& window, const QString& prefix, int& grabs)
{
    DrawOnDemand* frames = drawOnDemandOf(window);
    if (!frames || !QTest::qWaitFor([&] { return frames->settled(); }, 20000)) {
        qWarning("the view did not settle");
    }
    QImage image = window.grabWindow();
    if (qEnvironmentVariableIsSet("TAVRIX_SCENE_KEEP_GRABS")) {
        image.save(QStringLiteral("%1_%2.png").arg(prefix).arg(++grabs));
    }
    return image;
}

// A server context that never connects: render tests hand the view their
// data themselves.
class ViewContext : public PointcloudContext
{
public:
    // Opens a data connection that the test feeds through renderBuffer().
    void connectData()
    {
        setRenderBuffer(std::make_shared<TavrixPointcloudMapped>());
        Q_EMIT dataConnected();
    }
};

// The 3-D view filling a 1280 x 720 window, as the render tests draw it, with
// the client's settings in a folder of its own.
struct ViewWindow
{
    QTemporaryDir dataDir;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* visualizer = nullptr;
    ViewContext* context = nullptr;
    TavrixRootEntity* root = nullptr;

    // Once per program: registers the client's QML types and shows the view.
    bool open()
    {
        if (!dataDir.isValid()) {
            return false;
        }
        qputenv("DOWNLOADS", (dataDir.path() + QLatin1Char('/')).toUtf8());
        registerQmlTypes();
        qmlRegisterType<ViewContext>("SceneTestHost", 1, 0, "ViewContext");
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import SceneTestHost 1.0
Window {
    width: 1280; height: 720; visible: true
    ViewContext { id: serverContext; objectName: "serverContext" }
    PointCloudVisualizer { objectName: "visualizer"; anchors.fill: parent }
}
)",
                          QUrl(QStringLiteral("qrc:/gui/qml/view/scene_test_host.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return false;
        }
        visualizer = window->findChild<QQuickItem*>(QStringLiteral("visualizer"));
        context = window->findChild<ViewContext*>(QStringLiteral("serverContext"));
        root = visualizer ? qobject_cast<TavrixRootEntity*>(
                                visualizer->property("rootQt3DEntity").value<QObject*>())
                          : nullptr;
        if (!visualizer || !context || !root) {
            return false;
        }
        return QTest::qWaitForWindowExposed(window.get());
    }
};

} // namespace scene_test
