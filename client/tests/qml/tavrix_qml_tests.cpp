// Runs the tst_*.qml files of this folder with the client's QML module,
// singletons and resource bundles, in a user data folder of its own.

#include "QmlTestSupport.h"

#include "messages/UiMsgBoard.h"
#include "qml/QmlRegistration.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class QmlTestSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // The client settings that the status bar model reads live here.
        userFolder = std::make_unique<QTemporaryDir>();
        qputenv("DOWNLOADS", userFolder->path().toLocal8Bit());
        // The file dialog keeps its own settings: not in the user's folders.
        qputenv("XDG_CONFIG_HOME", userFolder->path().toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("Korvanta"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("korvanta.test"));
        // The status bar model needs the board before its first use.
        board = std::make_unique<korvanta::tavrix::messaging::UiMsgBoard>();
        registerQmlTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), &support);
    }

private:
    std::unique_ptr<QTemporaryDir> userFolder;
    std::unique_ptr<korvanta::tavrix::messaging::UiMsgBoard> board;
    QmlTestSupport support;
};

QUICK_TEST_MAIN_WITH_SETUP(tavrix_qml_tests, QmlTestSetup)

#include "tavrix_qml_tests.moc"
