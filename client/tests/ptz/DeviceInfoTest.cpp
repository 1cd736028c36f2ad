// The camera store's change reports: which configuration values a new camera
// list changed, told to the update entries of each camera.
#include "ptz/DeviceInfo.h"
#include "ptz/DeviceInfoUpdateEntry.h"

#include <QSignalSpy>
#include <QtTest>

using camera_data_model::DeviceInfo;
using camera_data_model::DeviceInfoUpdateEntry;

namespace {

const QString IP = QStringLiteral("10.0.0.1");

QVariantMap cameras(const QVariantMap& camera)
{
    return camera.isEmpty() ? QVariantMap{} : QVariantMap{{IP, camera}};
}

} // namespace

class DeviceInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changeReports_data()
    {
        QTest::addColumn<QVariantMap>("before");
        QTest::addColumn<QVariantMap>("after");
        QTest::addColumn<QStringList>("changed"); // empty: no report
        const QVariantMap base{{"ip", IP},
                               {"name", "gate"},
                               {"user_name", "op"},
                               {"custom", R"({"a": 1, "b": "x"})"},
                               {"pose", QVariantMap{{"position", QVariantList{1, 2, 3}}}}};
        auto with = [&](const QString& key, const QVariant& value) {
            QVariantMap camera = base;
            camera.insert(key, value);
            return camera;
        };
        auto without = [&](const QString& key) {
            QVariantMap camera = base;
            camera.remove(key);
            return camera;
        };
        QTest::newRow("unchanged") << base << base << QStringList{};
        QTest::newRow("value changed") << base << with("name", "yard") << QStringList{"name"};
        QTest::newRow("value added")
            << base << with("video_url", "rtsp://cam/1") << QStringList{"video_url"};
        QTest::newRow("value removed") << base << without("user_name") << QStringList{"user_name"};
        QTest::newRow("number against text")
            << with("zoom", 2) << with("zoom", "2") << QStringList{};
        QTest::newRow("JSON member changed, added, removed")
            << base << with("custom", R"({"a": 2, "c": true})")
            << QStringList{"custom.a", "custom.b", "custom.c"};
        QTest::newRow("JSON text against plain text")
            << base << with("custom", "none") << QStringList{"custom"};
        QTest::newRow("change inside a map is not seen")
            << base << with("pose", QVariantMap{{"position", QVariantList{9, 9, 9}}})
            << QStringList{};
        QTest::newRow("camera new to the list") << QVariantMap{} << base << QStringList{};
        QTest::newRow("camera gone from the list") << base << QVariantMap{} << QStringList{};
    }

    void changeReports()
    {
        QFETCH(QVariantMap, before);
        QFETCH(QVariantMap, after);
        QFETCH(QStringList, changed);
        DeviceInfo* info = DeviceInfo::instance();
        QVariantMap first = cameras(before);
        info->setCamerasData(first);
        QVERIFY(first.isEmpty()); // taken over

        DeviceInfoUpdateEntry older;
        DeviceInfoUpdateEntry newer;
        DeviceInfoUpdateEntry elsewhere;
        older.setIp(IP);
        newer.setIp(IP);
        elsewhere.setIp(QStringLiteral("10.0.0.2"));
        QSignalSpy olderReports(&older, &DeviceInfoUpdateEntry::varNamesUpdated);
        QSignalSpy newerReports(&newer, &DeviceInfoUpdateEntry::varNamesUpdated);
        QSignalSpy elsewhereReports(&elsewhere, &DeviceInfoUpdateEntry::varNamesUpdated);

        QVariantMap second = cameras(after);
        info->setCamerasData(second);
        QCOMPARE(info->cameraConfigs(), cameras(after));
        QCOMPARE(elsewhereReports.count(), 0);
        if (changed.isEmpty()) {
            QCOMPARE(olderReports.count(), 0);
            QCOMPARE(newerReports.count(), 0);
            return;
        }
        QVariantMap expected;
        for (const QString& name : changed) {
            expected.insert(name, true);
        }
        // Every entry of the camera hears it, not only the newest.
        QCOMPARE(olderReports.count(), 1);
        QCOMPARE(newerReports.count(), 1);
        QCOMPARE(newerReports.at(0).at(0).toMap(), expected);
        QCOMPARE(older.varNames(), expected);
    }

    // A report may make its receiver drop another entry of the same camera.
    void entryDestroyedWhileReported()
    {
        DeviceInfo* info = DeviceInfo::instance();
        QVariantMap first = cameras({{"ip", IP}, {"name", "a"}});
        info->setCamerasData(first);
        auto* victim = new DeviceInfoUpdateEntry;
        victim->setIp(IP);
        DeviceInfoUpdateEntry reporter;
        reporter.setIp(IP); // newest: reported first
        connect(&reporter, &DeviceInfoUpdateEntry::varNamesUpdated, victim,
                [victim] { delete victim; });
        QVariantMap second = cameras({{"ip", IP}, {"name", "b"}});
        info->setCamerasData(second);
        QCOMPARE(reporter.varNames(), (QVariantMap{{"name", true}}));
    }
};

#define main tavrix_qtest_DeviceInfoTest
QTEST_GUILESS_MAIN(DeviceInfoTest)
#undef main
#include "DeviceInfoTest.moc"
