/*
 * Checks what registerQmlTypes() makes visible to QML, by compiling small probe documents and
 * looking at the objects that come out. The first set of checks creates each listed type by its
 * QML name and compares its C++ class, the next compares singletons seen from QML with the native
 * pointers, and the last ones cover the zone type name and the singletons written in QML.
 * Registration happens once, in initTestCase(), after the data folder and the message board are in
 * place. The probes run in engines local to each test, so instances owned by an engine do not
 * carry over.
 */
#include "messages/StatusBarMessageModel.h"
#include "messages/UiMsgBoard.h"
#include "ptz/DeviceInfo.h"
#include "ptz/TavrixCalibration.h"
#include "qml/QmlRegistration.h"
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
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Components are given a URL inside the QML bundle, so that the folder
// imports "Theme" and "PTZCameraViewHost" resolve as they do for the screens.
const QUrl PROBE_URL(QStringLiteral("qrc:/gui/qml/registration_probe.qml"));

// Compiles the text as if it were a file at PROBE_URL and returns the root object, or null when
// the text does not compile or the object cannot be made.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, PROBE_URL);
    // create() hands ownership of the root object to the caller, so the object outlives the local
    // component. It still depends on the engine, which must be destroyed after it.
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        // Callers only see a null pointer, so this line is what shows the QML error, such as an
        // unknown type name, in the test log.
        qWarning() << component.errorString();
    }
    return object;
}

// Reads the singleton through a var property of a throwaway object. The probe dies on return, but
// it only refers to the singleton, so the pointer stays usable as long as the singleton itself
// lives. Null means that the probe failed or that the name gave no QObject.
QObject* singletonSeenByQml(QQmlEngine& engine, const QString& name)
{
    const auto probe = create(engine, "import QtQml 2.15\nimport Korvanta 1.0\nQtObject { property var s: "
                                          + name.toUtf8() + " }");
    return probe ? probe->property("s").value<QObject*>() : nullptr;
}

} // namespace

class QmlRegistrationTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the board, so it is destroyed after it and the folder still exists while the
    // board goes away.
    QTemporaryDir userData;
    std::unique_ptr<korvanta::tavrix::messaging::UiMsgBoard> board;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(userData.isValid());
        // Set before the board and the registration, so that code they run already finds the
        // temporary folder.
        qputenv("DOWNLOADS", userData.path().toUtf8());
        // The status bar model needs the board first, as in main.
        board = std::make_unique<korvanta::tavrix::messaging::UiMsgBoard>();
        registerQmlTypes();
    }

    // Pairs the name used in QML with the full C++ class name, namespace included. The two often
    // differ: RootEntity in QML is TavrixRootEntity in C++.
    void creatableTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::newRow("1") << "PointcloudGeometry" << "PointcloudGeometry";
        QTest::newRow("2") << "CommonGeometry" << "CommonGeometry";
        QTest::newRow("3") << "GridGeometry" << "GridGeometry";
        QTest::newRow("4") << "RootEntity" << "TavrixRootEntity";
        QTest::newRow("5") << "PointcloudContext" << "TavrixPointcloudContext";
        QTest::newRow("6") << "ServerInfoModel" << "ServerInfoModel";
        QTest::newRow("7") << "SettingsModel" << "SettingsModel";
        QTest::newRow("8") << "SimplifiedSettingsModel" << "SimplifiedSettingsModel";
        QTest::newRow("9") << "PtzCameraControl" << "tavrix_ui::PtzCameraControl";
        QTest::newRow("10") << "CameraConfigUpdateEntry" << "camera_data_model::DeviceInfoUpdateEntry";
        QTest::newRow("11") << "ColorItem" << "TavrixUIColorItem";
        QTest::newRow("12") << "ZoneShape" << "Tavrix3DShapeZone";
        QTest::newRow("25") << "IPv4v6Validator" << "utils::IPv4v6Validator";
        QTest::newRow("26") << "VideoSurface" << "korvanta::video::QmlVideoSurface";
        QTest::newRow("27") << "VideoOutput" << "korvanta::video::QmlVideoOutput";
    }

    void creatableTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QQmlEngine engine;
        const auto object = create(engine, "import Korvanta 1.0\n" + name.toUtf8() + " {}");
        QVERIFY(object);
        // A QML name bound to the wrong class would still create an object, so the class name is
        // compared as well.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

    // QML and native code share one instance of every native singleton, and
    // the engine never deletes it.
    void singletonsAreTheNativeInstances_data()
    {
        QTest::addColumn<QString>("name");
        // The column holds plain QObject pointers, and Qt Test requires the streamed type to match
        // the column's. Hence the cast on every row.
        QTest::addColumn<QObject*>("instance");
        QTest::newRow("13") << "CalibrationCtxt" << static_cast<QObject*>(tavrix_ui::TavrixCalibration::instance());
        QTest::newRow("14") << "CounterLineContext"
                            << static_cast<QObject*>(tavrix_ui::TavrixCounterLines::instance());
        QTest::newRow("15") << "StatusBarMessageModel" << static_cast<QObject*>(StatusBarMessageModel::getInstance());
        QTest::newRow("16") << "ColorPickerModel" << static_cast<QObject*>(tavrix_ui::ColorPickerModel::instance());
        QTest::newRow("17") << "Zone" << static_cast<QObject*>(tavrix_ui::ZoneBackend::instance());
        QTest::newRow("18") << "CameraDevInfo" << static_cast<QObject*>(camera_data_model::DeviceInfo::instance());
        QTest::newRow("19") << "UISettings"
                            << static_cast<QObject*>(korvanta::TavrixVisualizerSettings::getInstance());
        QTest::newRow("22") << "HTTP_Client"
                            << static_cast<QObject*>(korvanta::tavrix::http_client::HttpClient::instance());
        QTest::newRow("23") << "Utils" << static_cast<QObject*>(utils::GUIUtils::getInstance());
        QTest::newRow("24") << "SecuredSensors"
                            << static_cast<QObject*>(korvanta::qml::SensorCredentialsControl::instance());
    }

    void singletonsAreTheNativeInstances()
    {
        QFETCH(QString, name);
        QFETCH(QObject*, instance);
        // A QPointer turns null when its object is deleted, so it can be tested after the engine
        // has gone without touching freed memory.
        QPointer<QObject> alive(instance);
        {
            // The inner scope destroys this engine before the check below. An engine deletes
            // singletons it owns, which is the failure this would reveal.
            QQmlEngine engine;
            QCOMPARE(singletonSeenByQml(engine, name), instance);
        }
        QVERIFY(alive); // the engine is gone, the instance is not
        // A later engine must get the same object again, not a new one or a dangling pointer.
        QQmlEngine second;
        QCOMPARE(singletonSeenByQml(second, name), instance);
    }

    void zoneKindsAreRegisteredUnderTheirAlias()
    {
        QQmlEngine engine;
        QVERIFY(singletonSeenByQml(engine, "Zone"));
        // QMetaType looks the type up by its text, so the alias has to match exactly. A name that
        // was not registered gives UnknownType.
        QVERIFY(QMetaType::type("Zone::Type") != QMetaType::UnknownType);
    }

    void qmlFileSingletonsAreSharedByEveryScreen()
    {
        // Singletons written in QML exist once per engine, so both probes have to share this one
        // for the comparison to mean anything.
        QQmlEngine engine;
        const QByteArray probe = "import QtQml 2.15\nimport \"Theme\" 1.0\nimport \"PTZCameraViewHost\" 1.0\n"
                                 "QtObject { property var theme: Theme; property var host: PTZCameraViewHost }";
        const auto first = create(engine, probe);
        const auto second = create(engine, probe);
        QVERIFY(first && second);
        // Checked before comparing, because two null pointers would also count as equal.
        QVERIFY(first->property("theme").value<QObject*>());
        QVERIFY(first->property("host").value<QObject*>());
        QCOMPARE(first->property("theme").value<QObject*>(), second->property("theme").value<QObject*>());
        QCOMPARE(first->property("host").value<QObject*>(), second->property("host").value<QObject*>());
    }
};

int main(int argc, char* argv[])
{
    // Qt 5.15's offscreen platform never frees its screen; the minimal one
    // does, so the leak check stays meaningful.
    qputenv("QT_QPA_PLATFORM", "minimal");
    // The platform plugin is chosen while this object is constructed, so the variable above has to
    // be set first.
    QGuiApplication app(argc, argv);
    QmlRegistrationTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "qml_registration_test.moc"
