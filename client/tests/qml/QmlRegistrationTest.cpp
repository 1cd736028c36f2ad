/*
 * Compiles small QML probes against the client's module and compares the objects they yield with
 * the native side. Creatable types are checked by their C++ class name, native singletons by
 * pointer identity across two engines, and singletons written in QML by identity within one
 * engine. The client environment is made once in initTestCase() and stays up for all the tests,
 * while engines are made afresh inside the tests. Data rows carry the QML type name as their tag,
 * and the test functions build their probe text from it.
 */
#include "ClientTestEnvironment.h"

#include "messages/StatusBarMessageModel.h"
#include "ptz/DeviceInfo.h"
#include "ptz/TavrixCalibration.h"
#include "scene/ColorPickerModel.h"
#include "security/HttpClient.h"
#include "security/SensorCredentialsControl.h"
#include "settings/TavrixVisualizerSettings.h"
#include "utils/GUIUtils.h"
#include "zones/TavrixCounterLines.h"
#include "zones/ZoneBackend.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace {

// Components are given a URL inside the QML bundle, so that the folder
// imports "Theme" and "PTZCameraViewHost" resolve as they do for the screens.
const QUrl PROBE_URL(QStringLiteral("qrc:/gui/qml/registration_probe.qml"));

// Builds the root object of a QML text and hands it to the caller, or returns null after logging
// the errors when the text does not compile. The component may go at the end, as the object does
// not depend on it, but the engine must outlive the object.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, PROBE_URL);
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning() << component.errorString();
    }
    return object;
}

// Reads the singleton through a var property, so the result is what a script would get. The probe
// is deleted on return, but the singleton is not its child and stays valid. Null means that the
// probe did not compile or that the name holds no QObject.
QObject* singletonSeenByQml(QQmlEngine& engine, const QString& name)
{
    const auto probe =
        create(engine, "import QtQml 2.15\nimport Korvanta 1.0\nQtObject { property var s: " +
                           name.toUtf8() + " }");
    return probe ? probe->property("s").value<QObject*>() : nullptr;
}

} // namespace

class QmlRegistrationTest : public QObject
{
    Q_OBJECT

private:
    // Held by the test object rather than by a slot, so that it outlasts the engines made in the
    // tests.
    std::unique_ptr<ClientTestEnvironment> client;

private Q_SLOTS:
    void initTestCase()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
    }

    void creatableTypes_data()
    {
        // Rows are named by QML type.
        QTest::addColumn<QString>("className");
        QTest::newRow("PointcloudGeometry") << "PointcloudGeometry";
        QTest::newRow("CommonGeometry") << "CommonGeometry";
        QTest::newRow("GridGeometry") << "GridGeometry";
        QTest::newRow("RootEntity") << "TavrixRootEntity";
        QTest::newRow("PointcloudContext") << "TavrixPointcloudContext";
        QTest::newRow("ServerInfoModel") << "ServerInfoModel";
        QTest::newRow("SettingsModel") << "SettingsModel";
        QTest::newRow("SimplifiedSettingsModel") << "SimplifiedSettingsModel";
        QTest::newRow("PtzCameraControl") << "tavrix_ui::PtzCameraControl";
        QTest::newRow("CameraConfigUpdateEntry") << "camera_data_model::DeviceInfoUpdateEntry";
        QTest::newRow("ColorItem") << "TavrixUIColorItem";
        QTest::newRow("ZoneShape") << "Tavrix3DShapeZone";
        QTest::newRow("IPv4v6Validator") << "utils::IPv4v6Validator";
        QTest::newRow("VideoSurface") << "korvanta::video::QmlVideoSurface";
        QTest::newRow("VideoOutput") << "korvanta::video::QmlVideoOutput";
    }

    void creatableTypes()
    {
        // The tag is the type name to instantiate: the row "RootEntity" compiles "RootEntity {}"
        // and expects the class "TavrixRootEntity".
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QFETCH(QString, className);
        QQmlEngine engine;
        const auto object = create(engine, "import Korvanta 1.0\n" + name.toUtf8() + " {}");
        QVERIFY(object);
        // The probe declares no properties of its own; if it did, the engine would give the object
        // a generated class name and this comparison would fail.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

    // QML and native code share one instance of every native singleton, and
    // the engine never deletes it.
    void singletonsAreTheNativeInstances_data()
    {
        // Rows are named by QML type.
        QTest::addColumn<QObject*>("instance");
        // The instances are fetched while the rows are built, so the native side has made them
        // before an engine asks for them.
        QTest::newRow("CalibrationCtxt")
            << static_cast<QObject*>(tavrix_ui::TavrixCalibration::instance());
        QTest::newRow("CounterLineContext")
            << static_cast<QObject*>(tavrix_ui::TavrixCounterLines::instance());
        QTest::newRow("StatusBarMessageModel")
            << static_cast<QObject*>(StatusBarMessageModel::getInstance());
        QTest::newRow("ColorPickerModel")
            << static_cast<QObject*>(tavrix_ui::ColorPickerModel::instance());
        QTest::newRow("Zone") << static_cast<QObject*>(tavrix_ui::ZoneBackend::instance());
        QTest::newRow("CameraDevInfo")
            << static_cast<QObject*>(camera_data_model::DeviceInfo::instance());
        QTest::newRow("UISettings")
            << static_cast<QObject*>(korvanta::TavrixVisualizerSettings::getInstance());
        QTest::newRow("HTTP_Client")
            << static_cast<QObject*>(korvanta::tavrix::http_client::HttpClient::instance());
        QTest::newRow("Utils") << static_cast<QObject*>(utils::GUIUtils::getInstance());
        QTest::newRow("SecuredSensors")
            << static_cast<QObject*>(korvanta::qml::SensorCredentialsControl::instance());
    }

    void singletonsAreTheNativeInstances()
    {
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QFETCH(QObject*, instance);
        // A QPointer turns null when its object is destroyed, which a raw pointer would not show.
        QPointer<QObject> alive(instance);
        {
            // The inner block ends this engine's life before the check that follows it.
            QQmlEngine engine;
            QCOMPARE(singletonSeenByQml(engine, name), instance);
        }
        QVERIFY(alive); // the engine is gone, the instance is not
        // A new engine resolves the singleton anew, so this also catches a registration that works
        // for the first engine only.
        QQmlEngine second;
        QCOMPARE(singletonSeenByQml(second, name), instance);
    }

    void zoneKindsAreRegisteredUnderTheirAlias()
    {
        QQmlEngine engine;
        QVERIFY(singletonSeenByQml(engine, "Zone"));
        // The lookup is by text, so it succeeds only if the enum was registered under exactly this
        // name.
        QVERIFY(QMetaType::type("Zone::Type") != QMetaType::UnknownType);
    }

    void qmlFileSingletonsAreSharedByEveryScreen()
    {
        QQmlEngine engine;
        // The folder imports are relative and resolve against PROBE_URL. Singletons written in QML
        // exist once per engine, so both probes must use the same one.
        const QByteArray probe =
            "import QtQml 2.15\nimport \"Theme\" 1.0\nimport \"PTZCameraViewHost\" 1.0\n"
            "QtObject { property var theme: Theme; property var host: PTZCameraViewHost }";
        const auto first = create(engine, probe);
        const auto second = create(engine, probe);
        QVERIFY(first && second);
        // Checked before the comparison, because two null pointers would compare equal.
        QVERIFY(first->property("theme").value<QObject*>());
        QVERIFY(first->property("host").value<QObject*>());
        QCOMPARE(first->property("theme").value<QObject*>(),
                 second->property("theme").value<QObject*>());
        QCOMPARE(first->property("host").value<QObject*>(),
                 second->property("host").value<QObject*>());
    }
};

int tavrix_qtest_QmlRegistrationTest(int argc, char* argv[])
{
    // Qt 5.15's offscreen platform never frees its screen; the minimal one
    // does, so the leak check stays meaningful.
    qputenv("QT_QPA_PLATFORM", "minimal");
    // The platform plugin is chosen while the application is constructed, so the variable has to
    // be set before this line.
    QGuiApplication app(argc, argv);
    QmlRegistrationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "QmlRegistrationTest.moc"
