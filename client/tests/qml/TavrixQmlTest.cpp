// Runs the tst_*.qml files of this folder with the client's QML module,
// singletons and resource bundles, in a user data folder of its own.

#include "ClientTestEnvironment.h"
#include "CommandPeer.h"
#include "QmlTestSupport.h"
#include "ZoneSceneSupport.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// Qt Quick Test finds these slots by name: the first runs once the application exists, the second
// when an engine is ready but has loaded no test yet.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // Set before the environment is made, because QSettings derives its default location from
        // these names.
        QCoreApplication::setOrganizationName(QStringLiteral("Korvanta"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("korvanta.test"));
        client = std::make_unique<ClientTestEnvironment>();
        zoneScene = std::make_unique<ZoneSceneSupport>();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // A context property does not take ownership, so these objects must outlive the engine.
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), &support);
        engine->rootContext()->setContextProperty(QStringLiteral("zoneScene"), zoneScene.get());
        engine->rootContext()->setContextProperty(QStringLiteral("commandPeer"), &commandPeer);
    }

private:
    // Members are destroyed in reverse order, so the environment goes last.
    std::unique_ptr<ClientTestEnvironment> client;
    std::unique_ptr<ZoneSceneSupport> zoneScene;
    QmlTestSupport support;
    CommandPeer commandPeer;
};

#define main tavrix_qtest_TavrixQmlTest
QUICK_TEST_MAIN_WITH_SETUP(tavrix_qml_tests, QmlTestSetup)
#undef main

#include "TavrixQmlTest.moc"
