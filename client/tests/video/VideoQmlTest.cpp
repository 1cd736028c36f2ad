// Runs the tst_*.qml files of qml/ with the client's QML module and a red
// loopback camera, whose stream URL they find as the context property
// "redStreamUrl".
#include "ClientTestEnvironment.h"
#include "SimCamera.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class VideoQmlTestSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        client = std::make_unique<ClientTestEnvironment>();
        camera = std::make_unique<SimCamera>(QStringList{"--port", "0", "--pattern", "red"});
        url = camera->waitForUrl();
        if (!url.isValid()) {
            qWarning("the camera did not come up");
        }
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("redStreamUrl"), url.toString());
    }

    void cleanupTestCase() { camera.reset(); }

private:
    std::unique_ptr<ClientTestEnvironment> client;
    std::unique_ptr<SimCamera> camera;
    QUrl url;
};

#define main tavrix_qtest_VideoQmlTest
QUICK_TEST_MAIN_WITH_SETUP(video_qml_tests, VideoQmlTestSetup)
#undef main

#include "VideoQmlTest.moc"
