/*
 * Checks the conversions between loosely typed values and those of rule commands: a map into a
 * time window, a text into a list of addresses, a rule type into its source, and a JSON reply into
 * rules with their address texts. The larger tables feed one test slot each: the _data slot fills
 * the rows, and the slot of the same name runs once for each, fetching the columns by name. A
 * column's name and type must therefore agree in both. The slots share no state, so a row can be
 * added without regard to the others.
 */
#include "server_context/RuleCommandValues.h"

#include <QtTest>

using namespace korvanta::server_context;

class RuleCommandValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeWindow_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("stop");
        QTest::addColumn<QString>("days"); // bit 6 (Saturday) first

        // 65 is 64 + 1, that is bits 6 and 0: Saturday comes out as the first digit and Sunday as
        // the last.
        QTest::newRow("Sunday and Saturday")
            << QVariantMap{{"enabled", true}, {"start", 60}, {"stop", 120}, {"scheduleDays", 65}}
            << true << 60u << 120u << "1000001";
        // 128 is bit 7 alone, one above the seven days, so it must be dropped and not carried into
        // a day.
        QTest::newRow("high bit sets no day")
            << QVariantMap{{"enabled", true}, {"scheduleDays", 128}} << true << 0u << 0u
            << "0000000";
        // The value is 0x3ff, whose low seven bits are all set. The absent "enabled" reads as
        // false.
        QTest::newRow("every day, high bits ignored")
            << QVariantMap{{"scheduleDays", 0xff | 0x300}} << false << 0u << 0u << "1111111";
        // -1 taken as an unsigned 32-bit number is 2^32 - 1 = 4294967295: the value is neither
        // refused nor raised to 0.
        QTest::newRow("negative start wraps") << QVariantMap{{"start", -1}, {"stop", 1439}} << false
                                              << 4294967295u << 1439u << "0000000";
        QTest::newRow("missing keys") << QVariantMap{} << false << 0u << 0u << "0000000";
        QTest::newRow("texts read as numbers")
            << QVariantMap{{"enabled", "true"}, {"start", "30"}, {"scheduleDays", "2"}} << true
            << 30u << 0u << "0000010";
    }
    void timeWindow()
    {
        QFETCH(QVariantMap, map);
        const korvanta::TimeConstraint c = timeConstraintFromMap(map);
        QFETCH(bool, enabled);
        QFETCH(quint32, start);
        QFETCH(quint32, stop);
        QFETCH(QString, days);
        QCOMPARE(c.enabled, enabled);
        // QCOMPARE wants the same type on both sides, hence the cast to the column's type.
        QCOMPARE(quint32(c.intervalStart), start);
        QCOMPARE(quint32(c.intervalEnd), stop);
        QCOMPARE(QString::fromStdString(c.days.to_string()), days);
    }

    void urlSplitting_data()
    {
        QTest::addColumn<QString>("text");
        // Tells an absent list from one that is there but empty; the "urls" column is empty for
        // both.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("invalid");

        QTest::newRow("empty text: absent") << "" << false << QStringList{} << QStringList{};
        QTest::newRow("one address") << "http://10.0.0.5/alarm" << true
                                     << QStringList{"http://10.0.0.5/alarm"} << QStringList{};
        // The comma and the space each separate, so an empty part lies between them and is
        // reported as invalid, while both addresses are still taken.
        QTest::newRow("comma and space leave an empty part")
            << "http://a.example/x, http://b.example/y" << true
            << QStringList{"http://a.example/x", "http://b.example/y"} << QStringList{""};
        // Unlike comma and space, the two tabs in a row leave no empty part.
        QTest::newRow("line feeds and tabs")
            << "http://a.example/x\nhttp://b.example/y\t\thttp://c.example/z" << true
            << QStringList{"http://a.example/x", "http://b.example/y", "http://c.example/z"}
            << QStringList{};
        // One empty part lies between "|" and "(", the other after the closing ")"; the semicolon
        // leaves none.
        QTest::newRow("semicolon, bar, parentheses")
            << "http://a.example;http://b.example|(http://c.example)" << true
            << QStringList{"http://a.example", "http://b.example", "http://c.example"}
            << QStringList{"", ""};
        QTest::newRow("only white space: present and empty")
            << "   " << true << QStringList{} << QStringList{""};
        // The bracket opens a host that is never closed. The part is reported as it was written,
        // and the good address beside it is kept.
        QTest::newRow("invalid address reported")
            << "http://a.example http://[bad" << true << QStringList{"http://a.example"}
            << QStringList{"http://[bad"};
    }
    void urlSplitting()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, invalid);

        const UrlList list = urlListFromText(text);
        QCOMPARE(bool(list.urls), present);
        QStringList got;
        // An absent list leaves `got` empty, so the comparison below holds for it too; only
        // `present` tells the cases apart.
        if (list.urls) {
            for (const std::string& url : *list.urls) {
                got.append(QString::fromStdString(url));
            }
        }
        QCOMPARE(got, urls);
        QCOMPARE(list.invalidParts, invalid);
    }

    void ruleSourceAndType()
    {
        // The type must match to the letter: another case or a trailing space makes it a different
        // rule, and ruleSource then gives "Zone" whatever source it was passed.
        QVERIFY(isNetworkActionRule("NetworkAction"));
        QVERIFY(!isNetworkActionRule("networkaction"));
        QVERIFY(!isNetworkActionRule("NetworkAction "));
        QCOMPARE(ruleSource("NetworkAction", "CounterLine"), QString("CounterLine"));
        QCOMPARE(ruleSource("Recording", "CounterLine"), QString("Zone"));
        QCOMPARE(ruleSource("networkAction", "CounterLine"), QString("Zone"));
    }

    void rulesReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("entry");
        QTest::addColumn<QStringList>("exit");

        // Keys are ordered as texts, "1", "10", "2", which gives a, c, b, each address ended by a
        // line feed. r2 still gets empty texts, so that the lists stay in step with the rules. In
        // r3 the array is no key-to-address object and gives nothing, while the number 5 gives an
        // empty address with its line feed.
        QTest::newRow("addresses in key order, rule without them")
            << QByteArray(
                   "{\"result\":["
                   "{\"name\":\"r1\",\"Polymorphic\":{\"entry_urls\":{\"2\":\"http://b\",\"1\":\"http://a\",\"10\":\"http://c\"},"
                   "\"exit_urls\":{\"1\":\"http://x\"}}},"
                   "{\"name\":\"r2\"},"
                   "{\"name\":\"r3\",\"Polymorphic\":{\"entry_urls\":[1,2],\"exit_urls\":{\"1\":5}}}]}")
            << QStringList{"r1", "r2", "r3"}
            << QStringList{"http://a\nhttp://c\nhttp://b\n", "", ""}
            << QStringList{"http://x\n", "", "\n"};
        // This row and the next two hold replies of the wrong shape: they give empty lists, just
        // as an empty result does.
        QTest::newRow("not JSON") << QByteArray("timeout") << QStringList{} << QStringList{}
                                  << QStringList{};
        QTest::newRow("result not an array") << QByteArray("{\"result\":{\"name\":\"r1\"}}")
                                             << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("array document")
            << QByteArray("[{\"result\":[]}]") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("empty result")
            << QByteArray("{\"result\":[]}") << QStringList{} << QStringList{} << QStringList{};
    }
    void rulesReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, names);
        QFETCH(QStringList, entry);
        QFETCH(QStringList, exit);

        const RulesReply parsed = parseRulesReply(reply);
        QStringList gotNames;
        for (const QVariant& rule : parsed.rules) {
            gotNames.append(rule.toMap().value("name").toString());
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(parsed.entryUrls, entry);
        QCOMPARE(parsed.exitUrls, exit);
    }

    void rulesReplyForwardsRuleObjectsUnchanged()
    {
        const RulesReply parsed = parseRulesReply(
            "{\"result\":[{\"name\":\"r\",\"order\":3,\"enabled\":true,\"time\":{\"days\":[0,6]}}]}");
        // Has to come before first(), which needs a non-empty list; a failed QCOMPARE leaves the
        // slot here.
        QCOMPARE(parsed.rules.size(), 1);
        const QVariantMap rule = parsed.rules.first().toMap();
        QCOMPARE(rule.value("order").toInt(), 3);
        QCOMPARE(rule.value("enabled").toBool(), true);
        // QVariant compares numbers by value, so the ints match whichever number type the JSON
        // reader stored.
        QCOMPARE(rule.value("time").toMap().value("days").toList(), (QVariantList{0, 6}));
    }
};

// Gives the main function made by the macro below a name of its own, so that several tests can be
// linked into one program.
#define main tavrix_qtest_RuleCommandValuesTest
QTEST_GUILESS_MAIN(RuleCommandValuesTest)
#undef main
#include "RuleCommandValuesTest.moc"
