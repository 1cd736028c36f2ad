/*
 * Runs two command-line readers on made-up argument lists: hasMultiSwitch, which takes a C-style
 * count and pointer array, and parseTestSwitch, which takes a QStringList and returns an optional
 * result. Each slot with a "_data" partner runs once per row that the partner adds, fetching its
 * columns by name. The parsed result is checked for its property name, its key and value map, its
 * format verdict and its texts. The last slot checks that a password given as an argument stays
 * out of those texts.
 */
#include "app/StartupArguments.h"

#include <QtTest>

#include <vector>

class StartupArgumentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void multiSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("expected");
        QTest::newRow("program only") << QStringList{"tavrix_ui"} << false;
        QTest::newRow("first") << QStringList{"tavrix_ui", "-multi"} << true;
        QTest::newRow("any position") << QStringList{"tavrix_ui", "-c", "x", "-multi"} << true;
        // This row and the next two pin an exact, case-sensitive match: a longer word, a second
        // dash or capitals must not count as the switch.
        QTest::newRow("suffix") << QStringList{"tavrix_ui", "-multi2"} << false;
        QTest::newRow("double dash") << QStringList{"tavrix_ui", "--multi"} << false;
        QTest::newRow("upper case") << QStringList{"tavrix_ui", "-MULTI"} << false;
        // The first entry is the program's own name, so a switch text there gives false.
        QTest::newRow("program name itself") << QStringList{"-multi"} << false;
    }

    void multiSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, expected);
        std::vector<QByteArray> bytes;
        for (const QString& argument : arguments) {
            bytes.push_back(argument.toUtf8());
        }
        // These pointers borrow from the arrays in bytes, which must stay alive and unchanged
        // until the call below is done.
        std::vector<const char*> argv;
        for (const QByteArray& b : bytes) {
            argv.push_back(b.constData());
        }
        // Ends the array as main's argv ends. The count passed is arguments.size(), so the null is
        // not counted.
        argv.push_back(nullptr);
        QCOMPARE(startup::hasMultiSwitch(int(arguments.size()), argv.data()), expected);
    }

    void testSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<bool>("formatOk");

        QTest::newRow("vlc test")
            << QStringList{"ui", "-vlc-test", "ip:10.0.0.5", "user:admin", "pwd:secret"}
            << "vlcTest" << QVariantMap{{"ip", "10.0.0.5"}, {"user", "admin"}, {"pwd", "secret"}}
            << true;
        QTest::newRow("ptz test") << QStringList{"ui", "-ptz-cam-abs-test", "ip:10.0.0.7", "z:1.5"}
                                  << "ptzCamAbsPosTest"
                                  << QVariantMap{{"ip", "10.0.0.7"}, {"z", "1.5"}} << true;
        // With both switches present the property is vlcTest. The second switch does not stop the
        // reading: "z:2" behind it still becomes a value.
        QTest::newRow("vlc wins, takes the rest")
            << QStringList{"ui", "-vlc-test", "ip:1.2.3.4", "-ptz-cam-abs-test", "z:2"} << "vlcTest"
            << QVariantMap{{"ip", "1.2.3.4"}, {"z", "2"}} << true;
        QTest::newRow("switch last")
            << QStringList{"ui", "-vlc-test"} << "vlcTest" << QVariantMap{} << false;
        // "ip:fe80::1" has more than one colon and leaves no entry, "user:" stores an empty value,
        // and ":rest" is stored under an empty key. The format still passes without an "ip".
        QTest::newRow("IPv6 ignored, empty user, empty key")
            << QStringList{"ui", "-vlc-test", "ip:fe80::1", "user:", ":rest"} << "vlcTest"
            << QVariantMap{{"user", ""}, {"", "rest"}} << true;
        QTest::newRow("later key wins, plain arguments ignored")
            << QStringList{"ui", "-ptz-cam-abs-test", "ip:1.1.1.1", "-c", "ip:2.2.2.2"}
            << "ptzCamAbsPosTest" << QVariantMap{{"ip", "2.2.2.2"}} << false;
        // One value is enough here, while the single "ip" of the row above fails: the verdict does
        // not follow from the number of values alone.
        QTest::newRow("arguments before the switch are not read")
            << QStringList{"ui", "ip:9.9.9.9", "-ptz-cam-abs-test", "z:3"} << "ptzCamAbsPosTest"
            << QVariantMap{{"z", "3"}} << true;
    }

    void testSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, property);
        QFETCH(QVariantMap, values);
        QFETCH(bool, formatOk);

        const auto parsed = startup::parseTestSwitch(arguments);
        // A failed QVERIFY returns from the slot, so an empty optional is not dereferenced below.
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->propertyName, property);
        QCOMPARE(parsed->values, values);
        QCOMPARE(parsed->formatOk, formatOk);
    }

    void noTestSwitch()
    {
        QVERIFY(!startup::parseTestSwitch({"ui", "-c", "ip:1.2.3.4"}).has_value());
    }

    // The usage text names the password's place; the password itself must
    // never reach a log line.
    void usageNeverHoldsThePassword()
    {
        const auto parsed = startup::parseTestSwitch({"ui", "-vlc-test", "pwd:TopSecret9"});
        QVERIFY(parsed.has_value());
        QVERIFY(!parsed->formatOk);
        QVERIFY(parsed->usage.startsWith(
            "Expected command line format: -vlc-test ip:x.x.x.x user:name pwd:"));
        QVERIFY(!parsed->usage.contains("TopSecret9"));
        QVERIFY(!parsed->announcement.contains("TopSecret9"));
    }
};

// QTEST_GUILESS_MAIN defines a main; the macro turns it into a function of this name, so that it
// does not clash with another main in the same program.
#define main tavrix_qtest_StartupArgumentsTest
QTEST_GUILESS_MAIN(StartupArgumentsTest)
#undef main
#include "StartupArgumentsTest.moc"
