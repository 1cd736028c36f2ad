// The configuration templates context: the prompt entry of the template list
// and the calibration file check with its lidar list.
#include "server_config/TavrixServerConfigurationsContext.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The context is built without a parent and judged by the signals it emits. The folder is shared
// by all tests and data rows, so files written for one row are still there for the next.
class ServerConfigurationsContextTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Opening with WriteOnly truncates, so rows that reuse a name get just their own content. The
    // file is closed when the function returns, before the context reads it.
    QString write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

private Q_SLOTS:
    void templateListStartsWithThePrompt()
    {
        TavrixServerConfigurationsContext context(nullptr);
        QSignalSpy lists(&context, &TavrixServerConfigurationsContext::templateListChanged);
        // An empty list still produces a signal, with the prompt as its single entry.
        context.templatesListSlot({});
        context.templatesListSlot({"a", "b"});
        QCOMPARE(lists.at(0).at(0).toStringList(), QStringList{"Select Template"});
        QCOMPARE(lists.at(1).at(0).toStringList(), (QStringList{"Select Template", "a", "b"}));
    }

    void calibrationFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("rejection");
        // Lidar names listed, "-" when no lidar map is emitted.
        QTest::addColumn<QString>("lidars");
        // Of these four lidars two are to be listed: "world" and "fused" are left out, even though
        // "world" has an address, while "right" is kept without one.
        const QByteArray lidarsXml = "<Settings><LidarInfo>"
                                     "<Lidar><frameName>world</frameName><ip>1.1.1.1</ip></Lidar>"
                                     "<Lidar><frameName>fused</frameName></Lidar>"
                                     "<Lidar><frameName>left</frameName><ip>10.0.0.5</ip></Lidar>"
                                     "<Lidar><frameName>right</frameName></Lidar>"
                                     "</LidarInfo></Settings>";
        // This row has to stay first. It checks the path of cal.xml without writing it, and later
        // rows leave a cal.xml in the shared folder.
        QTest::newRow("missing") << "" << QByteArray() << "cal.xml file does not exist"
                                 << "-";
        // The content is valid, so the suffix alone causes the rejection: the comparison is
        // case-sensitive.
        QTest::newRow("upper-case suffix") << "cal.XML" << lidarsXml << "cal.XML wrong file type"
                                           << "-";
        QTest::newRow("other suffix") << "cal.txt" << QByteArray("x") << "cal.txt wrong file type"
                                      << "-";
        QTest::newRow("lidars") << "cal.xml" << lidarsXml << ""
                                << "left=10.0.0.5,right=";
        // A file without lidars is accepted and emits an empty map, written "" here, as opposed to
        // "-" for no map at all.
        QTest::newRow("no LidarInfo")
            << "cal.xml" << QByteArray("<Settings><a>1</a></Settings>") << ""
            << "";
        QTest::newRow("broken xml") << "cal.xml" << QByteArray("<Settings><LidarInfo>")
                                    << "Could not parse xml file cal.xml"
                                    << "-";
        // One lidar without a frame name rejects the whole file, not just that entry.
        QTest::newRow("lidar without frame")
            << "cal.xml"
            << QByteArray("<Settings><LidarInfo><Lidar><ip>1</ip></Lidar>"
                          "</LidarInfo></Settings>")
            << "Could not parse xml file cal.xml"
            << "-";
        // An INI file is accepted, but no lidar map follows.
        QTest::newRow("ini") << "cal.ini" << QByteArray("[a]\nb=1\n") << ""
                             << "-";
    }

    void calibrationFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, rejection);
        QFETCH(QString, lidars);
        const QString path = name.isEmpty() ? dir.filePath("cal.xml") : write(name, content);
        TavrixServerConfigurationsContext context(nullptr);
        QSignalSpy rejected(&context, &TavrixServerConfigurationsContext::calibrationPathRejected);
        QSignalSpy accepted(&context, &TavrixServerConfigurationsContext::calibrationPathAccepted);
        QSignalSpy maps(&context, &TavrixServerConfigurationsContext::lidarInfosListChanged);
        context.changeCalibrationFilePath(path);
        if (rejection.isEmpty()) {
            QCOMPARE(rejected.count(), 0);
            QCOMPARE(accepted.count(), 1);
            // On success the signal carries an empty string, not the path.
            QVERIFY(accepted.at(0).at(0).toString().isEmpty());
        } else {
            QCOMPARE(rejected.count(), 1);
            QCOMPARE(rejected.at(0).at(0).toString(), rejection);
            QCOMPARE(accepted.count(), 0);
        }
        if (lidars == "-") {
            QCOMPARE(maps.count(), 0);
            return;
        }
        QCOMPARE(maps.count(), 1);
        QStringList listed;
        const QVariantMap map = maps.at(0).at(0).toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QVariantMap lidar = it.value().toMap();
            QCOMPARE(lidar.value("name").toString(), it.key());
            listed << it.key() + "=" + lidar.value("ip").toString();
        }
        QCOMPARE(listed.join(","), lidars);
    }
};

// The main() written by the macro is renamed here, which leaves the program's entry point to other
// code.
#define main tavrix_qtest_ServerConfigurationsContextTest
QTEST_GUILESS_MAIN(ServerConfigurationsContextTest)
#undef main
#include "ServerConfigurationsContextTest.moc"
