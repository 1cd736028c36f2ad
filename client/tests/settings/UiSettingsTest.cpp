/*
 * Checks how client settings are written to an INI file and read back, first for the properties of
 * a QObject and then for the visualizer's own named settings. Each test works in a fresh folder
 * announced through an environment variable, so a settings object built without a path uses that
 * test's file. Persistence is shown by ending or syncing one settings object and building a second
 * on the same file, which stands for a restart of the client. Messages logged on the way are
 * caught by a shared sink, which is emptied before each test so that counts and searches see that
 * test's records alone.
 */
#include "settings/UiSettings.h"
#include "settings/TavrixVisualizerSettings.h"

#include <test_support/RecordingSink.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVector3D>
#include <QtTest>

#include <memory>

using korvanta::TavrixVisualizerSettings;
using korvanta::UiSettings;
using korvanta::test_support::LogRecord;
using korvanta::test_support::RecordingSink;

// Stands in for a QML item of the 3-D view.
class ViewItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pointSize MEMBER pointSize)
    Q_PROPERTY(QVector3D position MEMBER position)
    Q_PROPERTY(QString projection MEMBER projection)
    Q_PROPERTY(QVariant extra MEMBER extra)
    Q_PROPERTY(int readOnly READ readOnly)
    // As on QML items.
    Q_PROPERTY(QObject* parent MEMBER parentItem)

public:
    // Stays null here; the property named parent exists so that the tests can see it left out of
    // the file.
    QObject* parentItem = nullptr;
    int pointSize = 1;
    QVector3D position;
    QString projection = "perspective";
    // Starts as an invalid QVariant, which a save must skip instead of writing an empty entry.
    QVariant extra;
    // Has no setter, so a stored value could not be restored; saves are expected to leave it out.
    int readOnly() const { return 5; }
};

namespace {

// A file that cannot be opened reads as empty text, the same as a file with no content.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Whether the file now holds content.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Truncate drops earlier content, and a short write or an error result of -1 fails the
    // comparison, so a test does not go on with half a file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Matches a part of the record's text, so a caller need not know what surrounds the message.
bool logged(const std::vector<LogRecord>& records, const QString& text)
{
    for (const auto& record : records) {
        if (QString::fromStdString(record.text).contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace

class UiSettingsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch;
    std::shared_ptr<RecordingSink> sink;
    // Numbers the folders within scratch; it grows for each data row too, because QtTest runs
    // init() before every row.
    int folderCount = 0;
    QString folder;

    // Follows the current folder, so the result changes with each init(). The file name must be
    // the one TavrixVisualizerSettings uses, or the checks would look at a different file.
    QString iniPath() const { return folder + "/tavrix_client_settings.ini"; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        // Must be attached before the first init(), which already drains it; QtTest runs
        // initTestCase() ahead of that.
        sink = RecordingSink::attach();
    }

    // Every test starts on its own empty user data folder.
    void init()
    {
        folder = scratch.filePath(QString("user%1").arg(++folderCount));
        QVERIFY(QDir().mkpath(folder));
        // Has to be set before a test builds its TavrixVisualizerSettings, which takes no path and
        // is expected to use iniPath().
        qputenv("DOWNLOADS", folder.toLocal8Bit());
        // Throws away records of earlier tests; valuesSurviveARestart() counts records and would
        // otherwise count theirs as well.
        sink->take();
    }

    void savedPropertiesComeBack()
    {
        ViewItem item;
        item.setObjectName("camera");
        item.pointSize = 4;
        item.position = QVector3D(1.5f, -2.0f, 30.0f);
        item.projection = "ortho";
        {
            // The inner block ends this object before the file is read below, so the values must
            // have reached the disk by then.
            UiSettings settings(nullptr, iniPath());
            settings.saveProperties("VisualizerSettings", "mainCamera", &item);
        }

        const QString text = readFile(iniPath());
        // QSettings writes a slash inside a key as a backslash in INI files, so the object's name
        // and its property appear as one key under the group's section.
        QVERIFY(text.contains("mainCamera\\objectName=camera"));
        QVERIFY(text.contains("mainCamera\\pointSize=4"));
        // Three kinds of property are left out: one without a setter, one whose value is invalid,
        // and a pointer to another object.
        QVERIFY(!text.contains("readOnly"));
        QVERIFY(!text.contains("extra"));
        QVERIFY(!text.contains("parent"));

        UiSettings settings(nullptr, iniPath());
        ViewItem restored;
        settings.readProperties("VisualizerSettings", "mainCamera", &restored);
        QCOMPARE(restored.objectName(), QString("camera"));
        QCOMPARE(restored.pointSize, 4);
        QCOMPARE(restored.position, QVector3D(1.5f, -2.0f, 30.0f));
        QCOMPARE(restored.projection, QString("ortho"));

        // Nothing is stored under this name, so the object keeps the values it was built with, 1
        // and perspective.
        ViewItem other;
        settings.readProperties("VisualizerSettings", "otherCamera", &other);
        QCOMPARE(other.pointSize, 1);
        QCOMPARE(other.projection, QString("perspective"));
    }

    void namedPropertiesOnly()
    {
        UiSettings settings(nullptr, iniPath());
        ViewItem item;
        item.pointSize = 9;
        item.projection = "ortho";
        // The list narrows the save: projection was changed but is not named, so it stays out.
        // Naming a read-only or unknown property does not force it in.
        settings.saveProperties("VisualizerSettings", "PointSize", &item,
                                {"pointSize", "readOnly", "noSuchProperty", "parent"});
        // The settings object is still alive when the file is read, so pending values must be
        // written out explicitly.
        settings.settings().sync();
        const QString text = readFile(iniPath());
        QVERIFY(text.contains("PointSize\\pointSize=9"));
        QVERIFY(!text.contains("projection"));
        QVERIFY(!text.contains("readOnly"));

        ViewItem restored;
        // Here the save is complete and the read is narrowed: pointSize 9 is stored, yet the
        // restored object keeps its 1 because just projection is asked for.
        settings.saveProperties("VisualizerSettings", "Other", &item);
        settings.readProperties("VisualizerSettings", "Other", &restored, {"projection"});
        QCOMPARE(restored.projection, QString("ortho"));
        QCOMPARE(restored.pointSize, 1);

        // A missing object is nothing to do.
        settings.readProperties("VisualizerSettings", "Other", nullptr);
        settings.saveProperties("VisualizerSettings", "Other", nullptr);
    }

    void invalidValueKeepsTheStoredOne()
    {
        UiSettings settings(nullptr, iniPath());
        ViewItem item;
        item.extra = 42;
        settings.saveProperties("G", "item", &item, {"extra"});
        // An invalid value means nothing to save, not a removal: the 42 from the first save must
        // survive the second.
        item.extra = QVariant();
        settings.saveProperties("G", "item", &item, {"extra"});
        // The default passed here would convert to 0, so getting 42 proves that the stored value
        // was found.
        QCOMPARE(settings.readPropertyValue("G", "item", "extra", QVariant()).toInt(), 42);
        QCOMPARE(settings.readPropertyValue("G", "item", "missing", "fallback").toString(),
                 QString("fallback"));
    }

    // Each row names a getter to call by its text. The type of the expected value also picks the
    // return type used for the call, so it must match the getter's.
    void defaultsWithoutFile_data()
    {
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("showWorldAxis") << "getShowWorldAxis" << QVariant(false);
        QTest::newRow("showSensorAxis") << "getShowSensorAxis" << QVariant(false);
        QTest::newRow("showTrackId") << "getShowTrackId" << QVariant(true);
        QTest::newRow("eventZones") << "getEventZonesVisibility" << QVariant(true);
        QTest::newRow("exclusionZones") << "getExclusionZonesVisibility" << QVariant(true);
        QTest::newRow("inclusionZones") << "getInclusionZonesVisibility" << QVariant(true);
        QTest::newRow("counterLines") << "getCounterLinesVisibility" << QVariant(true);
        QTest::newRow("pointCloudButton") << "getPointCloudButtonStatus" << QVariant("CLOUD_FUSED");
        QTest::newRow("userName") << "getUserName" << QVariant("");
    }

    void defaultsWithoutFile()
    {
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        TavrixVisualizerSettings settings;
        QVariant result;
        // invokeMethod fails when the return argument's type differs from the method's, so bool
        // and QString getters need separate calls.
        if (expected.userType() == QMetaType::Bool) {
            bool value = false;
            QVERIFY(QMetaObject::invokeMethod(&settings, getter.toLatin1().constData(),
                                              Q_RETURN_ARG(bool, value)));
            result = value;
        } else {
            QString value;
            QVERIFY(QMetaObject::invokeMethod(&settings, getter.toLatin1().constData(),
                                              Q_RETURN_ARG(QString, value)));
            result = value;
        }
        // Both sides are compared as text; a bool becomes true or false.
        QCOMPARE(result.toString(), expected.toString());
    }

    void nativeDefaultsWithoutFile()
    {
        TavrixVisualizerSettings settings;
        // No setter or getter has run yet, so the warning about the absent file comes from
        // construction.
        QVERIFY(logged(sink->takeFrom("TavrixVisualizerSettings"),
                       "tavrix_client_settings.ini file does not exist"));
        QCOMPARE(settings.getDefaultZoneDisplayHeight(), 4.0f);
        QCOMPARE(settings.getInvalidZoneHeight(), 1000.0f);
        QCOMPARE(settings.getSensorColorInfo("10.0.0.1:5000"), QString("{[]}"));
        QCOMPARE(settings.getCameraData(), QString());
        // The three save paths fall back to the user's folder, with a trailing slash.
        QCOMPARE(settings.getPlaybackSaveToPath(), folder + "/");
        QCOMPARE(settings.getUserLogFileSaveToPath(), folder + "/");
        QCOMPARE(settings.getZoneViolationLogFileSaveToPath(), folder + "/");
        // Starting up and reading defaults must not create the file.
        QVERIFY(!QFileInfo::exists(iniPath()));
    }

    void valuesSurviveARestart()
    {
        {
            TavrixVisualizerSettings settings;
            settings.setShowWorldAxis(true);
            settings.setShowSensorAxis(true);
            settings.setShowTrackId(false);
            settings.setEventZonesVisibility(false);
            settings.setExclusionZonesVisibility(false);
            settings.setInclusionZonesVisibility(false);
            settings.setCounterLinesVisibility(false);
            settings.setPointCloudButtonStatus("CLOUD_SPLIT");
            // These keys hold colons, and the next one brackets too, so they check that IPv4 and
            // IPv6 addresses with ports survive as INI keys.
            settings.setSensorColorInfo("192.168.1.20:50051", "{[\"#ff0000\"]}");
            settings.setSensorColorInfo("[fe80::1]:50051", "{[\"#00ff00\"]}");
            settings.setStatusLogLevel(2);
            QVERIFY(settings.setUserName("operator"));
            settings.sync();
        }
        TavrixVisualizerSettings settings;
        // The sink was not drained since init(), so it holds the records of both starts. The first
        // warned about the absent file; the second found it and must add nothing.
        QVERIFY(sink->takeFrom("TavrixVisualizerSettings").size() ==
                1); // only the first start's warning
        QVERIFY(settings.getShowWorldAxis());
        QVERIFY(settings.getShowSensorAxis());
        QVERIFY(!settings.getShowTrackId());
        QVERIFY(!settings.getEventZonesVisibility());
        QVERIFY(!settings.getExclusionZonesVisibility());
        QVERIFY(!settings.getInclusionZonesVisibility());
        QVERIFY(!settings.getCounterLinesVisibility());
        QCOMPARE(settings.getPointCloudButtonStatus(), QString("CLOUD_SPLIT"));
        QCOMPARE(settings.getSensorColorInfo("192.168.1.20:50051"), QString("{[\"#ff0000\"]}"));
        QCOMPARE(settings.getSensorColorInfo("[fe80::1]:50051"), QString("{[\"#00ff00\"]}"));
        // Read through the underlying settings, which also pins the group and key under which the
        // level is stored.
        QCOMPARE(settings.settings().value("Misc/StatusLogLevel").toInt(), 2);
        QCOMPARE(settings.getUserName(), QString("operator"));
        // The result tells whether the name changed: setting operator again gives false, while
        // admin gives true.
        QVERIFY(!settings.setUserName("operator"));
        QVERIFY(settings.setUserName("admin"));
        QCOMPARE(settings.getUserName(), QString("admin"));
    }

    void storedTextsAreConverted_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<float>("height");
        QTest::addColumn<bool>("worldAxis");
        QTest::newRow("numbers") << QByteArray("defaultZoneDisplayHeight=2.5\nshowWorldAxis=true")
                                 << 2.5f << true;
        // A text that is present but not a number gives 0, not the default of 4 that an absent key
        // gives.
        QTest::newRow("not a number")
            << QByteArray("defaultZoneDisplayHeight=tall\nshowWorldAxis=false") << 0.0f << false;
        QTest::newRow("empty") << QByteArray("defaultZoneDisplayHeight=\nshowWorldAxis=0") << 0.0f
                               << false;
    }

    void storedTextsAreConverted()
    {
        QFETCH(QByteArray, line);
        QFETCH(float, height);
        QFETCH(bool, worldAxis);
        // Written before the settings object is built, so that its constructor finds the file.
        QVERIFY(writeFile(iniPath(), "[VisualizerSettings]\n" + line + "\n"));
        TavrixVisualizerSettings settings;
        QCOMPARE(settings.getDefaultZoneDisplayHeight(), height);
        QCOMPARE(settings.getShowWorldAxis(), worldAxis);
        // This key is not in the written file, so its default of 1000 still applies beside the
        // converted values.
        QCOMPARE(settings.getInvalidZoneHeight(), 1000.0f);
    }

    void unreadableFileIsReported()
    {
        // The section header lacks its closing bracket, which makes the file malformed for the INI
        // parser.
        QVERIFY(writeFile(iniPath(), "[VisualizerSettings\nshowWorldAxis=true\n"));
        TavrixVisualizerSettings settings;
        QVERIFY(logged(sink->takeFrom("TavrixVisualizerSettings"),
                       "Could not parse INI file " + iniPath()));
    }

    void onlyIniFilesAreAccepted()
    {
        const QString other = folder + "/settings.txt";
        // The file exists, so the refusal below is due to its type and not to a missing file.
        QVERIFY(writeFile(other, ""));
        TavrixVisualizerSettings settings;
        // Drops what construction logged, leaving the records of setPath() to be searched.
        sink->take();
        QVERIFY(!settings.setPath(other));
        QVERIFY(logged(sink->takeFrom("TavrixVisualizerSettings"),
                       "Only support TavrixVisualizerSettings INI file format"));
    }

    void cameraPasswordsStayOutOfTheFile()
    {
        // The second camera carries a password one level deeper as well, so removal has to go
        // through nested objects and not just the top of each entry.
        const QString list =
            R"({"reply":"OK","result":[)"
            R"({"PTZCamera":{"ip":"10.0.0.5","user_name":"cam","password":"s3cret"}},)"
            R"({"PTZCamera":{"ip":"10.0.0.6","password":"hunter2","nested":{"password":"x1"}}}]})";
        {
            TavrixVisualizerSettings settings;
            settings.setCameraData(list);
            // This run keeps what the server sent.
            QCOMPARE(settings.getCameraData(), list);
            settings.sync();
        }
        // Searches the raw text, so a password would be noticed under whatever key it was stored.
        const QString file = readFile(iniPath());
        QVERIFY(!file.contains("s3cret"));
        QVERIFY(!file.contains("hunter2"));
        QVERIFY(!file.contains("x1"));

        // A second object has to take the list from the file, so it sees the stored copy: both
        // cameras and their other fields remain, without the passwords.
        TavrixVisualizerSettings settings;
        const QJsonObject stored =
            QJsonDocument::fromJson(settings.getCameraData().toUtf8()).object();
        const QJsonArray cameras = stored.value("result").toArray();
        QCOMPARE(cameras.size(), 2);
        const QJsonObject first = cameras.at(0).toObject().value("PTZCamera").toObject();
        QCOMPARE(first.value("ip").toString(), QString("10.0.0.5"));
        QCOMPARE(first.value("user_name").toString(), QString("cam"));
        QVERIFY(!first.contains("password"));
        QCOMPARE(stored.value("reply").toString(), QString("OK"));
    }

    void cameraTextThatIsNotJsonIsNotStored()
    {
        {
            TavrixVisualizerSettings settings;
            // Passwords cannot be picked out of text that does not parse as JSON, so none of it
            // may be stored, and the next start finds no camera data.
            settings.setCameraData("ip=10.0.0.5 password=s3cret");
            settings.sync();
        }
        QVERIFY(!readFile(iniPath()).contains("s3cret"));
        TavrixVisualizerSettings settings;
        QCOMPARE(settings.getCameraData(), QString());
    }

    void sameCameraDataDoesNotTouchTheFile()
    {
        TavrixVisualizerSettings settings;
        // Camera data equal to what a fresh start holds is no change, so sync() has nothing to
        // write and no file appears.
        settings.setCameraData(QString());
        settings.setCameraData("");
        settings.sync();
        QVERIFY(!QFileInfo::exists(iniPath()));

        settings.setCameraData(R"({"result":[]})");
        settings.sync();
        QVERIFY(QFileInfo::exists(iniPath()));
        // Removing the file makes a further write visible: setting the same text again must leave
        // nothing pending, so sync() does not bring the file back.
        QFile::remove(iniPath());
        settings.setCameraData(R"({"result":[]})");
        settings.sync();
        QVERIFY(!QFileInfo::exists(iniPath()));
    }

    // The process ends without destroying the settings: quitting must write them.
    void quittingWritesTheFile()
    {
        TavrixVisualizerSettings settings;
        settings.setPointCloudButtonStatus("NO_CLOUD");
        // The new value is still held in memory, so the write checked below must come from the
        // quit signal.
        QVERIFY(!QFileInfo::exists(iniPath()));
        // The direct call runs the connected handlers before it returns. The settings object is
        // still alive then, so its destructor cannot be what wrote the file.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
        QVERIFY(readFile(iniPath()).contains("pointCloudButtonStatus=NO_CLOUD"));
    }

    void singletonIsOneObject()
    {
        QCOMPARE(TavrixVisualizerSettings::getInstance(), TavrixVisualizerSettings::getInstance());
        // The single object outlives a test, while iniPath() changes with each one. An earlier
        // test that called getInstance() could leave it on that test's folder and make this
        // comparison fail.
        QCOMPARE(TavrixVisualizerSettings::getInstance()->settings().fileName(), iniPath());
    }
};

// The test macro defines main; renaming it turns that into an ordinary function, which lets this
// test be linked beside a separate program entry.
#define main tavrix_qtest_UiSettingsTest
// Creates a QCoreApplication without a GUI, which is the instance that quittingWritesTheFile()
// signals.
QTEST_GUILESS_MAIN(UiSettingsTest)
#undef main
#include "UiSettingsTest.moc"
