#include "zones/ZoneBackend.h"
#include "ptz/TavrixCalibration.h"
#include "scene/TavrixRootEntity.h"
#include "server_config/SimplifiedSettingsModel.h"
#include "settings/TavrixVisualizerSettings.h"
#include "tavrix_client/TavrixClient.h"
#include "zones/TavrixCounterLines.h"

#include "ClientTestEnvironment.h"

#include <test_support/RecordingSink.h>
#include <zone_detector/Polygon.h>
#include <zone_detector/Zone3dTavrix.h>

#include <QSignalSpy>
#include <QtTest>

#include <boost/uuid/random_generator.hpp>

using korvanta::filter::detection::Point;
using korvanta::filter::detection::Polygon;
using korvanta::filter::detection::Zone3dTavrix;
using tavrix_ui::ZoneBackend;

namespace {

// A warning line of the backend's own logger.
#define W "warn|TavrixClient.ZoneBackend: "

std::shared_ptr<Zone3dTavrix> makeZone(const std::string& name, double zMin, double zMax)
{
    auto footprint =
        std::make_shared<Polygon>(name, std::vector<Point>{Point(0, 0), Point(1, 0), Point(1, 1)});
    return std::make_shared<Zone3dTavrix>(footprint, zMin, zMax,
                                          boost::uuids::random_generator()());
}

} // namespace

class ZoneBackendTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientTestEnvironment> environment_;

private Q_SLOTS:
    void initTestCase()
    {
        environment_ = std::make_unique<ClientTestEnvironment>();
        QVERIFY(environment_->isValid());
    }

    void init()
    {
        auto* zones = ZoneBackend::instance();
        for (const QString& name : std::set<QString>(zones->zoneNames())) {
            zones->removeZoneName(name);
        }
    }

    void startsWithTheDefaults()
    {
        auto* zones = ZoneBackend::instance();
        QCOMPARE(zones->zoneType(), ZoneBackend::EVENT);
        QCOMPARE(zones->name(), QString());
        QCOMPARE(zones->zMin(), 0.0f);
        QCOMPARE(zones->zMax(),
                 korvanta::TavrixVisualizerSettings::getInstance()->getDefaultZoneDisplayHeight());
        QCOMPARE(zones->enabled(), false);
    }

    void setDefaultsResetsAndSignalsEachField()
    {
        auto* zones = ZoneBackend::instance();
        zones->setZMin(3.0f);
        zones->setEnabled(true);
        zones->setAssociatedSensors({"a"});
        QSignalSpy names(zones, &ZoneBackend::nameChanged);
        QSignalSpy zMins(zones, &ZoneBackend::zMinChanged);
        QSignalSpy zMaxs(zones, &ZoneBackend::zMaxChanged);
        QSignalSpy enables(zones, &ZoneBackend::enabledChanged);
        QSignalSpy sensors(zones, &ZoneBackend::associatedSensorsChanged);
        zones->setDefaults(ZoneBackend::EXCLUSION);
        QCOMPARE(zones->zoneType(), ZoneBackend::EXCLUSION);
        QCOMPARE(zones->zMin(), 0.0f);
        QCOMPARE(zones->enabled(), false);
        QVERIFY(zones->associatedSensors().isEmpty());
        for (QSignalSpy* spy : {&names, &zMins, &zMaxs, &enables, &sensors}) {
            QCOMPARE(spy->count(), 1);
        }
    }

    void defaultNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count of taken names")
            << int(ZoneBackend::EXCLUSION) << QStringList{"x", "y"} << "EXCLUSION ZONE 2";
        QTest::newRow("skips a taken number")
            << int(ZoneBackend::EXCLUSION) << QStringList{"x", "y", "EXCLUSION ZONE 3"}
            << "EXCLUSION ZONE 4";
        QTest::newRow("event") << int(ZoneBackend::EVENT) << QStringList{} << "EVENT ZONE 0";
        QTest::newRow("fov uses inclusion")
            << int(ZoneBackend::FOV) << QStringList{"a"} << "INCLUSION ZONE 1";
    }

    void defaultNames()
    {
        QFETCH(int, type);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        auto* zones = ZoneBackend::instance();
        for (const QString& name : taken) {
            zones->addZoneName(name);
        }
        zones->setZoneType(ZoneBackend::Type(type));
        QSignalSpy names(zones, &ZoneBackend::nameChanged);
        zones->makeDefaultName();
        QCOMPARE(zones->name(), expected);
        QCOMPARE(names.count(), 1);
        QVERIFY(!zones->isUniqueName(expected));
        QCOMPARE(zones->removeZoneName(expected), 1);
        QCOMPARE(zones->removeZoneName(expected), 0);
    }

    void currentZoneLoadsItsAttributes()
    {
        auto* zones = ZoneBackend::instance();
        zones->setDefaults(ZoneBackend::EVENT);
        auto zone = makeZone("dock", -1.5, 2.5);
        zone->setEnabled(false);
        zone->setSpecificSensors({"s2", "s1"});
        QSignalSpy types(zones, &ZoneBackend::zoneTypeSelected);
        QSignalSpy names(zones, &ZoneBackend::nameChanged);
        zones->setCurrentZone(ZoneBackend::EXCLUSION, zone);
        QCOMPARE(types.count(), 1);
        QCOMPARE(names.count(), 1);
        QCOMPARE(zones->name(), QString("dock"));
        QCOMPARE(zones->zMin(), -1.5f);
        QCOMPARE(zones->zMax(), 2.5f);
        QCOMPARE(zones->enabled(), false);
        QCOMPARE(zones->associatedSensors(), (QStringList{"s1", "s2"}));
        QCOMPARE(zones->currentZone(), zone);

        // The same name again is no change; a null zone only sets the type.
        zones->setName("dock");
        QCOMPARE(names.count(), 1);
        zones->setCurrentZone(ZoneBackend::INCLUSION, nullptr);
        QCOMPARE(zones->zoneType(), ZoneBackend::INCLUSION);
        QCOMPARE(zones->name(), QString("dock"));
    }

    void clampsHeights_data()
    {
        QTest::addColumn<double>("zMin");
        QTest::addColumn<double>("zMax");
        QTest::addColumn<double>("clampedMin");
        QTest::addColumn<double>("clampedMax");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("both out") << -150.0 << 250.0 << -100.0 << 100.0
                                  << QStringList{
                                         W "z has out of range zMin value, converting it to -100",
                                         W "z has out of range zMax value, converting it to 100"};
        QTest::newRow("bounds inclusive") << -100.0 << 100.0 << -100.0 << 100.0 << QStringList{};
        QTest::newRow("min too high, max too low")
            << 101.0 << -101.0 << 100.0 << -100.0
            << QStringList{W "z has out of range zMin value, converting it to 100",
                           W "z has out of range zMax value, converting it to -100"};
    }

    void clampsHeights()
    {
        QFETCH(double, zMin);
        QFETCH(double, zMax);
        QFETCH(double, clampedMin);
        QFETCH(double, clampedMax);
        QFETCH(QStringList, warnings);
        korvanta::test_support::ScopedLogCapture capture;
        auto zone = makeZone("z", zMin, zMax);
        ZoneBackend::instance()->clampZoneHeights(zone);
        QCOMPARE(zone->zMin, clampedMin);
        QCOMPARE(zone->zMax, clampedMax);
        QStringList logged;
        for (const std::string& text : capture.sink().takeTexts()) {
            logged << QString::fromStdString(text);
        }
        QCOMPARE(logged, warnings);
    }

    // Zone pushes of the command client reach the scene root's editor.
    void relaysZonePushes()
    {
        TavrixRootEntity root;
        korvanta::tavrix::TavrixClient client;
        ZoneBackend::instance()->connectToClient();
        ZoneBackend::instance()->connectToClient(); // the same client: once only
        korvanta::tavrix::protobuf::QZone3D zone;
        zone.set_uuid("00000000-0000-0000-0000-00000000000a");
        zone.mutable_zone()->set_name("pushed");
        zone.set_z_max(2);
        for (const auto& p : {QPointF(0, 0), QPointF(3, 0), QPointF(3, 3)}) {
            auto* v = zone.mutable_polygon_3d()->mutable_vertices()->add_vertices();
            v->set_x(float(p.x()));
            v->set_y(float(p.y()));
        }
        QSignalSpy lists(ZoneBackend::instance(), &ZoneBackend::inclusionZoneListChanged);
        Q_EMIT client.zoneCreated(ZoneBackend::INCLUSION, zone);
        QCOMPARE(lists.count(), 1);
        QVERIFY(root.zoneByUuid(QString::fromStdString(zone.uuid())));
        zone.mutable_zone()->set_name("renamed");
        Q_EMIT client.zoneUpdated(ZoneBackend::INCLUSION, zone);
        QCOMPARE(root.zoneByUuid(QString::fromStdString(zone.uuid()))->getName(),
                 std::string("renamed"));
        Q_EMIT client.zoneRemoved(ZoneBackend::INCLUSION, QString::fromStdString(zone.uuid()));
        QVERIFY(!root.zoneByUuid(QString::fromStdString(zone.uuid())));
    }

    void rootRegistersItself()
    {
        TavrixRootEntity root;
        QCOMPARE(ZoneBackend::rootEntity(), &root);
        QCOMPARE(tavrix_ui::TavrixCounterLines::rootEntity(), &root);
        QCOMPARE(tavrix_ui::TavrixCalibration::rootEntity(), &root);
        QCOMPARE(SimplifiedSettingsModel::rootEntity(), &root);
    }

    // A destroyed root leaves no registration behind (a later zone push
    // would reach freed memory); a newer root's registration stays.
    void destroyedRootUnregisters()
    {
        auto* older = new TavrixRootEntity();
        {
            TavrixRootEntity root;
            delete older;
            QCOMPARE(ZoneBackend::rootEntity(), &root);
            QCOMPARE(tavrix_ui::TavrixCounterLines::rootEntity(), &root);
            QCOMPARE(tavrix_ui::TavrixCalibration::rootEntity(), &root);
            QCOMPARE(SimplifiedSettingsModel::rootEntity(), &root);
        }
        QVERIFY(!ZoneBackend::rootEntity());
        QVERIFY(!tavrix_ui::TavrixCounterLines::rootEntity());
        QVERIFY(!tavrix_ui::TavrixCalibration::rootEntity());
        QVERIFY(!SimplifiedSettingsModel::rootEntity());

        korvanta::tavrix::TavrixClient client;
        ZoneBackend::instance()->connectToClient();
        korvanta::tavrix::ProtobufZone3D zone;
        zone.set_uuid("00000000-0000-0000-0000-000000000001");
        Q_EMIT client.zoneCreated(ZoneBackend::EVENT, zone);
        Q_EMIT client.zoneRemoved(ZoneBackend::EVENT, QString::fromStdString(zone.uuid()));
    }
};

QTEST_MAIN(ZoneBackendTest)
#include "ZoneBackendTest.moc"
