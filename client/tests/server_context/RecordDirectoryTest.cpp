/*
 * Checks the verdicts on folder names for recordings, the text that goes with each verdict, and
 * the pairing of sensor names with addresses. Qt Test calls check() once for each row of
 * check_data(), with the row's name and the verdict expected for it. The other two slots hold
 * their inputs themselves, and the slots share no state.
 */
#include "server_context/RecordDirectory.h"
#include "server_context/SensorNames.h"

#include <QtTest>

using namespace korvanta::server_context;

// Lets the enum be held in a QVariant, as the "check" column and QFETCH need.
Q_DECLARE_METATYPE(RecordDirectoryCheck)

class RecordDirectoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<RecordDirectoryCheck>("check");
        const auto valid = RecordDirectoryCheck::Valid;
        const auto invalid = RecordDirectoryCheck::InvalidSymbols;

        QTest::newRow("empty") << "" << RecordDirectoryCheck::Empty;
        QTest::newRow("letters and digits") << "records2024" << valid;
        QTest::newRow("dot, underscore, hyphen") << "site_a-1.bak" << valid;
        QTest::newRow("space") << "my records" << invalid;
        QTest::newRow("leading hyphen") << "-records" << invalid;
        QTest::newRow("leading dot") << ".records" << invalid;
        QTest::newRow("trailing dot") << "records." << invalid;
        // A \x escape runs on as long as hex digits follow: \xa9 ends here only because "s" is not
        // one.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("r\xc3\xa9sum\xc3\xa9") << invalid;
        // Paths: every part between "/" or "\" is a name of its own.
        QTest::newRow("the server's own folder") << "/var/lib/tavrix/recordings" << valid;
        QTest::newRow("absolute path") << "/data/rec2" << valid;
        QTest::newRow("relative path") << "site/records" << valid;
        QTest::newRow("backslash separates") << "site\\records" << valid;
        QTest::newRow("backslash slash separates") << "site\\/records" << valid;
        // Without the C++ escapes this is \/site\/\/records\/, which leaves the parts "site" and
        // "records" once the empty ones are dropped.
        QTest::newRow("backslash slash at the ends") << "\\/site\\/\\/records\\/" << valid;
        QTest::newRow("empty parts dropped") << "a//b" << valid;
        QTest::newRow("trailing slash") << "/data/rec2/" << valid;
        // The portable-name test takes "." and ".." as names.
        QTest::newRow("dot-dot part") << "/data/../rec2" << valid;
        QTest::newRow("space in a part") << "/data/my records" << invalid;
        QTest::newRow("leading hyphen in a part") << "/data/-rec" << invalid;
        QTest::newRow("trailing dot in a part") << "/data/rec./x" << invalid;
        QTest::newRow("asterisk in a part") << "/data/rec*" << invalid;
        QTest::newRow("colon in a part") << "/data/rec:2" << invalid;
        // The drive form takes "\" alone, as before.
        QTest::newRow("drive path") << "D:\\records\\site a" << valid;
        QTest::newRow("drive path, empty parts dropped") << "d:\\\\records\\" << valid;
        QTest::newRow("drive only") << "C:\\" << valid;
        QTest::newRow("digit as drive") << "1:\\records" << invalid;
        QTest::newRow("drive path, Windows-invalid char") << "C:\\rec<ords" << invalid;
        QTest::newRow("drive path, trailing dot") << "C:\\records." << invalid;
        QTest::newRow("colon without backslash") << "C:records" << invalid;
        // With "/" this is not the drive form, and "C:" as a part has a colon, refused as in
        // "rec:2" above.
        QTest::newRow("drive with a slash") << "C:/records" << invalid;
    }
    void check()
    {
        QFETCH(QString, name);
        QFETCH(RecordDirectoryCheck, check);
        QCOMPARE(checkRecordDirectory(name), check);
        // The yes-or-no form must agree with the full check; its answer for an empty name is not
        // fixed here.
        if (!name.isEmpty()) {
            QCOMPARE(isValidRecordDirectory(name), check == RecordDirectoryCheck::Valid);
        }
    }

    void problemTexts()
    {
        QCOMPARE(recordDirectoryProblem(RecordDirectoryCheck::Empty),
                 QString("Directory name can not be empty."));
        QCOMPARE(recordDirectoryProblem(RecordDirectoryCheck::InvalidSymbols),
                 QString("Directory name must contain valid symbols"));
        QVERIFY(recordDirectoryProblem(RecordDirectoryCheck::Valid).isEmpty());
    }

    // The credential names of a multi-sensor set-up.
    void sensorNames()
    {
        // Three names for two addresses: lists of unequal length give no map.
        QVERIFY(!sensorNamesByAddress({"a", "b", "c"}, {"10.0.0.1", "10.0.0.2"}));
        const auto map =
            sensorNamesByAddress({"a", "b", "c"}, {"10.0.0.1", "10.0.0.2", "10.0.0.1"});
        QVERIFY(map);
        QCOMPARE(*map, (QMap<QString, QString>{{"10.0.0.1", "c"}, {"10.0.0.2", "b"}}));
        QCOMPARE(*sensorNamesByAddress({}, {}), (QMap<QString, QString>{}));
    }
};

// Renames the function that the next macro defines, so that it does not clash with another test's
// main when they are linked together.
#define main tavrix_qtest_RecordDirectoryTest
QTEST_GUILESS_MAIN(RecordDirectoryTest)
#undef main
#include "RecordDirectoryTest.moc"
