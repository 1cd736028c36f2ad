// The settings tree model: rows built from the server's settings document,
// their coercion, edits, the text sent back, the collapsible blocks and the
// edits that come from the simplified list.
#include "server_config/SettingsModel.h"
#include "server_config/SettingValues.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Roles = SettingsModel::Roles;

// Loads small JSON documents into a model, reads the flat list of rows back through its roles and
// compares rows, signals and sent text with fixed expectations. Tests that need a model build
// their own, so no state passes between them. Rows are mostly addressed by number, so a change to
// a shared document constant shifts the numbers in the tests that use it. Functions ending in
// _data fill tables for the tests of the same name. Some model signals arrive only on a later turn
// of the event loop, so those tests must wait on a spy before reading it.
QVariant role(const SettingsModel& model, int row, int role)
{
    return model.data(model.index(row), role);
}

// "name|type role|value|level|visible" of every row.
QStringList describe(const SettingsModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Value types are lost here: int 3 and text "3" both print as 3. A test that cares about
        // the type reads ValueRole itself.
        rows.append(QStringList{role(model, row, Roles::NameRole).toString(),
                                role(model, row, Roles::TypeRole).toString(),
                                role(model, row, Roles::ValueRole).toString(),
                                role(model, row, Roles::LevelRole).toString(),
                                role(model, row, Roles::VisibleRole).toBool() ? "shown" : "hidden"}
                        .join('|'));
    }
    return rows;
}

// Nested rows report their top-level group, for example U at level 3 in NESTED reports G, so the
// level is what separates equal names at different depths. The first match wins, and -1 means no
// such row.
int rowNamed(const SettingsModel& model, const QString& group, const QString& name, int level)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (role(model, row, Roles::GroupRole) == group &&
            role(model, row, Roles::NameRole) == name &&
            role(model, row, Roles::LevelRole).toInt() == level) {
            return row;
        }
    }
    return -1;
}

// A document with one setting object {"value", "type"} at G.s.
QString oneSetting(const QJsonValue& value, const QString& type)
{
    // The JSON type of the value is kept: the string "5" and the number 5 give different
    // documents, and the model coerces them differently. The setting ends up as row 0 at level 1.
    QJsonObject setting{{"value", value}, {"type", type}};
    QJsonObject settings{{"G", QJsonObject{{"s", setting}}}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"Settings", settings}}).toJson());
}

// Rows: N (separator of 4: M, U, T, V), M (separator of 1: U), U, T, V, S,
// then W (null value: a group around X), X, Y (object value: a group holding
// the empty group "value"), value, Z (array value: an empty group).
const char* const NESTED = R"({"Settings": {"G": {
    "S": {"value": "1", "type": "int"},
    "N": {"T": {"value": "2", "type": "int"},
          "M": {"U": {"value": "3", "type": "int"}},
          "V": {"value": "4", "type": "int"}},
    "W": {"value": null, "X": {"value": "5", "type": "int"}},
    "Y": {"value": {"a": 1}},
    "Z": {"value": [1, 2]}
}}})";

// Rows: 0 Alpha.enabled, 1 Beta.a (-5), 2 Beta.b, 3 Tracking.Filter
// (separator of 2), 4 Filter.Gain, 5 Filter.enabled, 6 Tracking.MaxObjects
// (200), 7 Tracking.enabled, 8 Zeta.Speed.
const char* const SIMPLIFIED_TARGETS = R"({"Settings": {
    "Alpha": {"enabled": {"value": "false", "type": "bool"}},
    "Beta": {"a": {"value": "-5", "type": "int"}, "b": {"value": "1", "type": "int"}},
    "Tracking": {
        "Filter": {"enabled": {"value": "true", "type": "bool"},
                   "Gain": {"value": "0.5", "type": "float"}},
        "enabled": {"value": "true", "type": "bool"},
        "MaxObjects": {"value": "200", "type": "int"}},
    "Zeta": {"Speed": {"value": "3", "type": "int"}}
}})";

// A snapshot of every row, so that a comparison before and after an edit also catches a change in
// a row that was not the target.
QVariantList values(const SettingsModel& model)
{
    QVariantList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.append(role(model, row, Roles::ValueRole));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as test functions. Where a slot has a partner ending in _data, it
// runs once for each row of that table.
class SettingsModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. QSignalSpy stores signal arguments as QVariants and needs their
    // types known to the meta-type system; the layout signals carry these two, and later tests
    // read them back out of the spies.
    void initTestCase()
    {
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    // A row's range reaches the screens as numbers, and only when both bounds
    // are numbers; the texts stay for the messages.
    void rangeBounds_data()
    {
        // The bounds are QVariants so that one table can hold texts, JSON numbers and an absent
        // bound, which is an invalid QVariant.
        QTest::addColumn<QVariant>("min");
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<QVariant>("range"); // invalid: none
        // Takes doubles, so range(1, 5) expects 1.0 and 5.0: the validator hands out doubles for
        // whole bounds as well.
        const auto range = [](double low, double high) {
            return QVariant(QVariantMap{{"min", low}, {"max", high}});
        };
        QTest::newRow("integers") << QVariant("1") << QVariant("5") << range(1, 5);
        QTest::newRow("blanks") << QVariant(" 1 ") << QVariant("\t5 ") << range(1, 5);
        QTest::newRow("exponent, signs")
            << QVariant("-1e1") << QVariant("+1.5E+1") << range(-10, 15);
        // Digits may be missing on one side of the point: ".5" is 0.5 and "2." is 2.
        QTest::newRow("fractions") << QVariant(".5") << QVariant("2.") << range(0.5, 2);
        QTest::newRow("JSON numbers") << QVariant(-0.25) << QVariant(100) << range(-0.25, 100);
        QTest::newRow("one bound") << QVariant("1") << QVariant() << QVariant();
        // An empty text is a valid QVariant, so unlike the missing bound above, the key is present
        // in the setting and must still give no range.
        QTest::newRow("empty bound") << QVariant("") << QVariant("5") << QVariant();
        QTest::newRow("word") << QVariant("1x") << QVariant("5") << QVariant();
        // An expression is not a number, so it makes no range and stays a plain text.
        QTest::newRow("script") << QVariant("0 || (scriptRan = true)") << QVariant("5")
                                << QVariant();
        QTest::newRow("call") << QVariant("0") << QVariant("post('t') || 1") << QVariant();
        // 1e999 is beyond the largest double, so a readable but overflowing bound also drops the
        // range.
        QTest::newRow("too large") << QVariant("1") << QVariant("1e999") << QVariant();
        QTest::newRow("infinity") << QVariant("-inf") << QVariant("5") << QVariant();
        QTest::newRow("hexadecimal") << QVariant("0x10") << QVariant("20") << QVariant();
    }

    void rangeBounds()
    {
        QFETCH(QVariant, min);
        QFETCH(QVariant, max);
        QFETCH(QVariant, range);
        QVariantMap setting{{"value", "3"}, {"type", "int"}};
        // An invalid bound leaves the key out altogether instead of storing an empty value under
        // it.
        if (min.isValid()) {
            setting.insert("min", min);
        }
        if (max.isValid()) {
            setting.insert("max", max);
        }
        const QVariantMap validator = setting_values::validator(setting);
        // Where no range is expected, value() gives an invalid QVariant for the absent key, and
        // that equals the invalid one in the table.
        QCOMPARE(validator.value("range"), range);
        // The text is kept as given, not normalised: " 1 " stays " 1 " with its blanks although
        // the range holds 1, and the number -0.25 becomes "-0.25".
        QCOMPARE(validator.value("min"), QVariant(min.toString()));
        QCOMPARE(validator.value("max"), QVariant(max.toString()));
        QVERIFY(!validator.contains("validateExpr"));
    }

    // A group with one ranged setting and an empty group give exactly one row.
    void oneSettingRow()
    {
        SettingsModel model;
        // The tester follows the model's signals and fails the test when they contradict its
        // contents. It is created before the document is loaded so that it also watches the
        // rebuild.
        QAbstractItemModelTester tester(&model);
        QSignalSpy rebuilt(&model, &SettingsModel::jsonDataChanged);
        // The empty group A and the entry beside "Settings" must add no rows, which leaves x as
        // the only one.
        model.setJsonData(R"({"Settings": {"A": {}, "B": {"x": {"value": "3", "type": "int",
            "min": 1, "max": 5, "text": " Upper\nbound  limit"}}}, "Other": 1})");
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.property("count").toInt(), 1);
        QCOMPARE(role(model, 0, Roles::KeyRole), QVariant("x"));
        QCOMPARE(role(model, 0, Roles::NameRole), QVariant("x"));
        QCOMPARE(role(model, 0, Roles::GroupRole), QVariant("B"));
        QCOMPARE(role(model, 0, Roles::TypeRole), QVariant("int"));
        // The document holds the text "3"; this checks that the role delivers a real int and not a
        // string that merely converts to one.
        QCOMPARE(role(model, 0, Roles::ValueRole).userType(), int(QMetaType::Int));
        QCOMPARE(role(model, 0, Roles::ValueRole).toInt(), 3);
        QCOMPARE(role(model, 0, Roles::LevelRole).toInt(), 1);
        QCOMPARE(role(model, 0, Roles::VisibleRole).toBool(), true);
        QCOMPARE(role(model, 0, Roles::ValidatorRole).toMap(),
                 (QVariantMap{{"range", QVariantMap{{"min", 1.0}, {"max", 5.0}}},
                              {"min", "1"},
                              {"max", "5"}}));
        // Line breaks and runs of blanks collapse to one blank and the leading blank goes, so "
        // Upper\nbound  limit" becomes "Upper bound limit" before the range is appended.
        QCOMPARE(role(model, 0, Roles::TooltipRole),
                 QVariant("Upper bound limit. Range values: 1 - 5"));
        QCOMPARE(role(model, 1, Roles::KeyRole), QVariant());
        // The role numbers are fixed as well as the names: 257 is Qt::UserRole + 1, so reordering
        // the roles fails here.
        QCOMPARE(model.roleNames().value(257), QByteArray("key"));
        QCOMPARE(model.roleNames().value(265), QByteArray("tooltip"));

        // Whatever does not hold a "Settings" object gives no row.
        for (const char* text : {"{\"Settings\": ", "[1]", "{\"settings\": {}}", ""}) {
            // In turn: broken JSON, an array at the top, a key in the wrong case and an empty
            // text. Each replaces the rows of the document before it.
            model.setJsonData(text);
            QCOMPARE(model.rowCount(), 0);
        }
        // One signal for the first document and one for each of the four rejected texts, so
        // listeners hear of an emptied model too.
        QCOMPARE(rebuilt.count(), 5);
    }

    // Separators count every row of their block, nested separators included;
    // a "value" that is null, an object or an array makes a group.
    void separatorBlocks()
    {
        SettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(NESTED);
        // Object keys come out sorted, which is why N precedes S although the text has S first. N
        // counts 4 because U, inside the nested block M, is included. Only level 1 starts shown;
        // deeper rows wait for their block to be opened.
        QCOMPARE(describe(model), (QStringList{
                                      "N|separator|4|1|shown",
                                      "M|separator|1|2|hidden",
                                      "U|int|3|3|hidden",
                                      "T|int|2|2|hidden",
                                      "V|int|4|2|hidden",
                                      "S|int|1|1|shown",
                                      "W|separator|1|1|shown",
                                      "X|int|5|2|hidden",
                                      "Y|separator|1|1|shown",
                                      "value|separator|0|2|hidden",
                                      "Z|separator|0|1|shown",
                                  }));
        QCOMPARE(role(model, 2, Roles::GroupRole), QVariant("G"));
        QCOMPARE(role(model, 0, Roles::ValidatorRole).toMap(), QVariantMap());
        QCOMPARE(role(model, 0, Roles::TooltipRole).toString(), QString());
        // A setting straight under "Settings" is never shown.
        model.setJsonData(R"({"Settings": {"top": {"value": "1", "type": "int"}}})");
        // Without a group around it the setting gets level 0, and only level 1 starts shown.
        QCOMPARE(describe(model), QStringList{"top|int|1|0|hidden"});
    }

    void coercion_data()
    {
        // The typeRole column follows the value that results, not the declared type: "abc"
        // declared as int stays a string and reports "text".
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("typeRole");
        // The leading integer is taken and the rest dropped, so 7.9 gives 7 and is not rounded to
        // 8.
        QTest::newRow("int, decimals") << QJsonValue("7.9") << "int" << QVariant(7) << "int";
        QTest::newRow("int, trailing text")
            << QJsonValue("12abc") << "int" << QVariant(12) << "int";
        QTest::newRow("int, blanks and sign")
            << QJsonValue(" \t-42") << "int" << QVariant(-42) << "int";
        QTest::newRow("int, no digits")
            << QJsonValue("abc") << "int" << QVariant(QString("abc")) << "text";
        // The largest 32-bit int is 2147483647; a text beyond it is kept whole instead of wrapping
        // or being clipped.
        QTest::newRow("int, beyond 32 bits")
            << QJsonValue("3000000000") << "int" << QVariant(QString("3000000000")) << "text";
        QTest::newRow("bool, enabled")
            << QJsonValue("enabled") << "bool" << QVariant(true) << "bool";
        // The comparison is case-sensitive, and an unknown word gives false, still as a bool,
        // instead of falling back to text.
        QTest::newRow("bool, Enabled")
            << QJsonValue("Enabled") << "bool" << QVariant(false) << "bool";
        QTest::newRow("bool, true") << QJsonValue("true") << "bool" << QVariant(true) << "bool";
        QTest::newRow("option, number")
            << QJsonValue("-1.5") << "option" << QVariant(-1.5) << "double";
        // An option tries to be a number first, and empty text counts as 0.0; a word such as
        // "auto" stays text.
        QTest::newRow("option, empty") << QJsonValue("") << "option" << QVariant(0.0) << "double";
        QTest::newRow("option, word")
            << QJsonValue("auto") << "option" << QVariant(QString("auto")) << "text";
        QTest::newRow("option, false")
            << QJsonValue("false") << "option" << QVariant(false) << "bool";
        QTest::newRow("float shows as double")
            << QJsonValue("0.25") << "float" << QVariant(0.25) << "double";
        // An unreadable double becomes 0.0, unlike an unreadable int, which keeps its text.
        QTest::newRow("double, unreadable")
            << QJsonValue("fast") << "double" << QVariant(0.0) << "double";
        QTest::newRow("text") << QJsonValue("12") << "text" << QVariant(QString("12")) << "text";
        // Coercion applies to strings. A value that is already a JSON number or bool passes
        // through, whatever type is declared beside it.
        QTest::newRow("JSON number stays a double")
            << QJsonValue(5) << "int" << QVariant(5.0) << "double";
        QTest::newRow("JSON bool stays") << QJsonValue(true) << "text" << QVariant(true) << "bool";
    }

    void coercion()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, type);
        QFETCH(QVariant, expected);
        QFETCH(QString, typeRole);
        SettingsModel model;
        model.setJsonData(oneSetting(value, type));
        QCOMPARE(model.rowCount(), 1);
        const QVariant actual = role(model, 0, Roles::ValueRole);
        // QVariant equality converts between number types, so int 7 would equal double 7.0; the
        // type is therefore compared separately and first.
        QCOMPARE(actual.userType(), expected.userType());
        QCOMPARE(actual, expected);
        QCOMPARE(role(model, 0, Roles::TypeRole).toString(), typeRole);
    }

    void edits()
    {
        SettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(oneSetting("0", "double"));
        QSignalSpy pending(&model, &SettingsModel::changesPendingChanged);
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex first = model.index(0);

        // Within the double epsilon: not a change.
        QVERIFY(model.setData(first, 1e-17, Roles::ValueRole));
        // The value is stored even though the difference from 0, far below the double epsilon of
        // about 2.2e-16, does not count as an edit.
        QCOMPARE(role(model, 0, Roles::ValueRole).toDouble(), 1e-17);
        QCOMPARE(pending.count(), 0);
        QVERIFY(!model.changesPending());

        QVERIFY(model.setData(first, 0.5, Roles::ValueRole));
        QVERIFY(model.setData(first, 0.75, Roles::ValueRole));
        // The signal marks a switch of the pending state, not each edit: two edits in a row give
        // one.
        QCOMPARE(pending.count(), 1);
        QCOMPARE(pending.last().first().toBool(), true);
        QVERIFY(model.changesPending());
        // Back to the loaded value: nothing pending.
        QVERIFY(model.setData(first, 0.0, Roles::ValueRole));
        QCOMPARE(pending.count(), 2);
        QCOMPARE(pending.last().first().toBool(), false);
        QVERIFY(!model.changesPending());

        // A wrong role, an invalid index and a row past the end are each refused, and the value
        // keeps the 0.0 set last.
        QVERIFY(!model.setData(first, 1.0, Roles::TooltipRole));
        QVERIFY(!model.setData(QModelIndex(), 1.0, Roles::ValueRole));
        QVERIFY(!model.setData(model.index(1), 1.0, Roles::ValueRole));
        QCOMPARE(role(model, 0, Roles::ValueRole).toDouble(), 0.0);
        // Accepted edits are not announced through dataChanged, so code that relies on that signal
        // will not hear of them.
        QCOMPARE(dataChanged.count(), 0);
        // The flags are compared as a whole, so adding another one, ItemIsEnabled included, fails
        // here.
        QCOMPARE(model.flags(first), Qt::ItemIsSelectable | Qt::ItemIsEditable);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        // Both calls report success while the row count stays 1.
        QVERIFY(model.insertRows(0, 3));
        QVERIFY(model.removeRows(0, 1));
        QCOMPARE(model.rowCount(), 1);
    }

    // The text sent back: the "Settings" object with each setting object
    // replaced by its value's text, every value written, edited or not.
    void stringifyChanges()
    {
        SettingsModel model;
        model.setJsonData(R"({"Settings": {"G": {"S": {"value": 4, "type": "double"},
            "N": {"T": {"value": "true", "type": "bool"}}}}})");
        // With nothing pending the text is empty, which tells callers that there is nothing to
        // send.
        QCOMPARE(model.stringifyChanges(), QString());
        const int s = rowNamed(model, "G", "S", 1);
        QVERIFY(model.setData(model.index(s), 5.0, Roles::ValueRole));
        // T was not edited but is written too, and the outer "Settings" key is left out. Keys are
        // sorted, so N comes before S.
        QCOMPARE(model.stringifyChanges(), QString("{\n"
                                                   "    \"G\": {\n"
                                                   "        \"N\": {\n"
                                                   "            \"T\": \"true\"\n"
                                                   "        },\n"
                                                   "        \"S\": \"5.0\"\n"
                                                   "    }\n"
                                                   "}\n"));
        // Producing the text also writes the edited value into the model's own document, so the
        // call is not a pure read.
        QCOMPARE(model.jsonMap().value("Settings").toMap().value("G").toMap().value("S"),
                 QVariant("5.0"));
        // Still pending until accepted, but 5 is now the loaded value.
        QVERIFY(model.changesPending());
        QSignalSpy pending(&model, &SettingsModel::changesPendingChanged);
        // 4 was the value in the document, but the text just produced moved the baseline to 5, so
        // 4 counts as an edit. Measured against the old baseline, it would clear the pending state
        // and emit the signal.
        QVERIFY(model.setData(model.index(s), 4.0, Roles::ValueRole));
        QCOMPARE(pending.count(), 0);
        QVERIFY(!model.stringifyChanges().isEmpty());
        // Only accepting ends the pending state; producing the text any number of times does not.
        model.acceptChanges();
        QCOMPARE(pending.count(), 1);
        QVERIFY(!model.changesPending());
        QCOMPARE(model.stringifyChanges(), QString());
    }

    void valueTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole double") << QVariant(5.0) << "5.0";
        QTest::newRow("negative whole double") << QVariant(-3.0) << "-3";
        QTest::newRow("fraction") << QVariant(2.5) << "2.5";
        // A large double is written with an exponent and gets no ".0" after it.
        QTest::newRow("large double") << QVariant(1e21) << "1e+21";
        QTest::newRow("int") << QVariant(7) << "7";
        QTest::newRow("bool") << QVariant(false) << "false";
        QTest::newRow("text") << QVariant(QString("a/b")) << "a/b";
    }

    void valueTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        SettingsModel model;
        // The loaded 1 differs from every value in the table. An equal value would not be pending,
        // and the sent text would be empty.
        model.setJsonData(oneSetting("1", "double"));
        // The text follows the type of the value that was set, not the declared one: int 7 goes
        // out as "7" although the setting is a double.
        QVERIFY(model.setData(model.index(0), value, Roles::ValueRole));
        const QJsonObject sent =
            QJsonDocument::fromJson(model.stringifyChanges().toUtf8()).object();
        QCOMPARE(sent.value("G").toObject().value("s").toString(), text);
    }

    // Settings inside arrays are written back into their own element.
    void arraysKeepTheirElements()
    {
        SettingsModel model;
        // "a" sorts before "list", so it is the last entry name met when the array is walked, and
        // the first element becomes a second row called "a".
        model.setJsonData(R"({"Settings": {"G": {"list": [
            {"value": "1", "type": "int"}, 7, [{"p": {"value": "2", "type": "int"}}]],
            "a": {"value": "3", "type": "int"}}}})");
        // Array elements take the names of the last object entry walked.
        QCOMPARE(describe(model),
                 (QStringList{"a|int|3|1|shown", "a|int|1|2|hidden", "p|int|2|4|hidden"}));
        // Row 1 is the array element, not G.a. The two rows share a name, so the result shows that
        // writing back goes by position: G.a keeps "3", the element becomes "4" and the plain 7
        // passes through.
        QVERIFY(model.setData(model.index(1), 4, Roles::ValueRole));
        const QJsonObject sent =
            QJsonDocument::fromJson(model.stringifyChanges().toUtf8()).object();
        QCOMPARE(QJsonDocument(sent).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"G":{"a":"3","list":["4",7,[{"p":"2"}]]}})"));
    }

    void showRangeAndGroups()
    {
        SettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(NESTED);
        QSignalSpy about(&model, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy expanded(&model, &SettingsModel::expandedIndex);

        // The separator itself is shown; the answer concerns the rows of its block, which are
        // still hidden.
        QVERIFY(!model.isRangeVisible(0));
        // The row given is the separator and the count covers the rows after it, here rows 1 to 4.
        model.showRange(0, 4, true);
        // The nested separator M is shown, its row U keeps its flag.
        QCOMPARE(describe(model).mid(0, 5), (QStringList{
                                                "N|separator|4|1|shown",
                                                "M|separator|1|2|shown",
                                                "U|int|3|3|hidden",
                                                "T|int|2|2|shown",
                                                "V|int|4|2|shown",
                                            }));
        QVERIFY(model.isRangeVisible(0));
        // M is visible itself, but its own block, the row U, is still closed.
        QVERIFY(!model.isRangeVisible(1));
        // The last row, Z, has an empty block, which does not count as visible; a negative row
        // gives false as well.
        QVERIFY(!model.isRangeVisible(model.rowCount() - 1));
        QVERIFY(!model.isRangeVisible(-5));

        // The layout notice now, its end and the scroll target on the next turn.
        QCOMPARE(about.count(), 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(expanded.count(), 0);
        const auto rows = about.first().first().value<QList<QPersistentModelIndex>>();
        QCOMPARE(rows.size(), 4);
        // The notice lists the rows of the block only, so it begins at row 1 and leaves out the
        // separator at row 0.
        QCOMPARE(rows.first().row(), 1);
        QCOMPARE(about.first().at(1).value<QAbstractItemModel::LayoutChangeHint>(),
                 QAbstractItemModel::VerticalSortHint);
        // The rest of the signals are queued, so the event loop has to run before they can be
        // counted; the target is the first row of the block.
        QVERIFY(expanded.wait(1000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(expanded.first().first().toInt(), 1);

        model.showRange(0, 4, false);
        QCOMPARE(describe(model).mid(1, 4),
                 (QStringList{"M|separator|1|2|hidden", "U|int|3|3|hidden", "T|int|2|2|hidden",
                              "V|int|4|2|hidden"}));
        // A count past the end stops at the last row.
        model.showRange(model.rowCount() - 2, 50, true);
        QVERIFY(expanded.wait(1000));

        // Level 1 rows of G are shown from the start, yet the group is not: the state of a group
        // is kept apart from the flags of its rows.
        QVERIFY(!model.isGroupShown("G"));
        // Emptied so that first() below reads the target sent by showGroup and not one left from
        // the showRange calls.
        expanded.clear();
        model.showGroup("G", true);
        QVERIFY(model.isGroupShown("G"));
        QVERIFY(expanded.wait(1000));
        QCOMPARE(expanded.first().first().toInt(), 0);
        // Every row of this document belongs to G, nested ones included, so the notice covers all
        // 11.
        QCOMPARE(about.last().first().value<QList<QPersistentModelIndex>>().size(),
                 model.rowCount());
        expanded.clear();
        model.showGroup("G", false);
        QVERIFY(!model.isGroupShown("G"));
        QVERIFY(expanded.wait(1000));
        // No row of the group: the run starts at the end and is empty.
        expanded.clear();
        model.showGroup("nothing", true);
        QVERIFY(expanded.wait(1000));
        // An empty run reports the row count itself as its target, one past the last row, so
        // receivers must accept that number.
        QCOMPARE(expanded.first().first().toInt(), model.rowCount());
        // A rebuild keeps the shown groups.
        model.setJsonData(NESTED);
        // Groups are remembered by name, even one that has no row in the document.
        QVERIFY(model.isGroupShown("nothing"));
    }

    // Edits made on rows of an earlier document are gone with their rows.
    void rebuildDropsPendingEdits()
    {
        SettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(NESTED);
        // Row 7 is X. The next document has a single row, so an edit remembered by row number
        // would point past its end.
        QVERIFY(model.setData(model.index(7), 50, Roles::ValueRole));
        QVERIFY(model.changesPending());
        QSignalSpy pending(&model, &SettingsModel::changesPendingChanged);
        model.setJsonData(oneSetting("1", "int"));
        QCOMPARE(pending.count(), 1);
        QCOMPARE(pending.first().first().toBool(), false);
        QVERIFY(!model.changesPending());
        QCOMPARE(model.stringifyChanges(), QString());
        // A document with more rows: nothing pending either.
        QVERIFY(model.setData(model.index(0), 2, Roles::ValueRole));
        // Here row 0 exists again but is now the separator N, so a leftover edit would land on a
        // row that is not a setting.
        model.setJsonData(NESTED);
        QVERIFY(!model.changesPending());
        QCOMPARE(model.stringifyChanges(), QString());
        // The same document again drops the edits too.
        model.setData(model.index(2), 9, Roles::ValueRole);
        model.setJsonData(NESTED);
        QVERIFY(!model.changesPending());
        // U is back to the 3 from the document, not the 9 that was set.
        QCOMPARE(role(model, 2, Roles::ValueRole).toInt(), 3);
    }

    void simplifiedEdits_data()
    {
        // An edit is a path followed by the new value as its last element. The path starts with
        // the group and may repeat the name of the setting; the target is the row expected to take
        // the value.
        QTest::addColumn<QVariantList>("edit");
        QTest::addColumn<int>("target"); // -1: nothing changes
        QTest::newRow("group.setting")
            << QVariantList{"Tracking", "MaxObjects", "MaxObjects", 150} << 6;
        // Row 5 and row 7 are both called "enabled"; the middle element has to lead to the one
        // inside Filter.
        QTest::newRow("group.nested.setting")
            << QVariantList{"Tracking", "Filter", "enabled", false} << 5;
        // Also after a value row of 200, whose block is read as 200 rows.
        QTest::newRow("same name beside a nested group sorting first")
            << QVariantList{"Tracking", "enabled", "enabled", false} << 7;
        QTest::newRow("three elements") << QVariantList{"Tracking", "enabled", false} << 7;
        // Speed exists only in Zeta, at row 8, so the search must end with the rows of Tracking.
        QTest::newRow("name only in a later group")
            << QVariantList{"Tracking", "Speed", "Speed", 1} << -1;
        // MaxObjects belongs to Tracking, but the block of Filter covers only rows 4 and 5, and it
        // sits at row 6.
        QTest::newRow("name only in another block")
            << QVariantList{"Tracking", "Filter", "MaxObjects", 1} << -1;
        QTest::newRow("path past a setting")
            << QVariantList{"Tracking", "enabled", "Gain", 1} << -1;
        // The value of a separator is its row count, so overwriting it would break the block.
        QTest::newRow("ends on a separator") << QVariantList{"Tracking", "Filter", 1} << -1;
        QTest::newRow("unknown group") << QVariantList{"Nope", "enabled", "enabled", 1} << -1;
        QTest::newRow("one element") << QVariantList{"Tracking"} << -1;
        QTest::newRow("two elements") << QVariantList{"Tracking", 1} << -1;
        QTest::newRow("target at row 0") << QVariantList{"Alpha", "enabled", "enabled", true} << 0;
        // Beta.a at row 1 holds -5; taken as a block length it would lead backwards, and the
        // search must still reach row 2.
        QTest::newRow("after a value row of -5") << QVariantList{"Beta", "b", "b", 2} << 2;
        QTest::newRow("last row") << QVariantList{"Zeta", "Speed", "Speed", 4} << 8;
    }

    void simplifiedEdits()
    {
        QFETCH(QVariantList, edit);
        QFETCH(int, target);
        SettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(SIMPLIFIED_TARGETS);
        // The targets in the table are row numbers and hold only for these nine rows.
        QCOMPARE(model.rowCount(), 9);
        const QVariantList before = values(model);
        QSignalSpy about(&model, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy expanded(&model, &SettingsModel::expandedIndex);
        QSignalSpy pending(&model, &SettingsModel::changesPendingChanged);

        model.onSimplifiedSettingsDataChanged(edit);

        QVariantList expected = before;
        if (target >= 0) {
            // Only the target may differ from the snapshot; with -1 the snapshot itself is
            // expected.
            expected[target] = edit.last();
        }
        QCOMPARE(values(model), expected);
        QCOMPARE(model.changesPending(), target >= 0);
        QCOMPARE(pending.count(), target >= 0 ? 1 : 0);
        QCOMPARE(about.count(), target >= 0 ? 1 : 0);
        // A refused edit sends no layout notice, so there is nothing to inspect or wait for.
        if (target < 0) {
            return;
        }
        // Checks that the run of rows announced after an edit stays inside the model, also for the
        // target in the last row.
        for (const QPersistentModelIndex& index :
             about.first().first().value<QList<QPersistentModelIndex>>()) {
            QVERIFY(index.isValid());
            QVERIFY(index.row() < model.rowCount());
        }
        QVERIFY(expanded.wait(1000));
        const int first = expanded.first().first().toInt();
        QVERIFY(first >= 0 && first < model.rowCount());
    }
};

// The macro below defines a function called main. Renaming it gives this test an entry point of
// its own, so it can be linked into a program that has another main.
#define main tavrix_qtest_SettingsModelTest
// Uses a QCoreApplication: the waits above need an event loop but no display.
QTEST_GUILESS_MAIN(SettingsModelTest)
#undef main
#include "SettingsModelTest.moc"
