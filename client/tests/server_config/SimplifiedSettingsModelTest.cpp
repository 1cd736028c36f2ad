// The simplified settings model on its own: rows built from a reply of
// getSimplifiedSettings against the settings document, the edits it reports,
// the replies it refuses, and a document written while no command client
// exists.
#include "server_config/SimplifiedSettingsModel.h"

#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"
#include "tavrix_client/TavrixClient.h"

#include <test_support/RecordingSink.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;
using SimplifiedRoles = SimplifiedSettingsModel::Roles;

namespace {

// Four settings in group G: G.S, G.F and G.D directly in it, G.N.T one level deeper. Values are
// text, and "type" decides what they become. Only S has a range and a text of its own.
const char* const DOCUMENT = R"({"Settings": {"G": {
    "S": {"value": "4", "type": "int", "min": "1", "max": "9", "text": "own text"},
    "N": {"T": {"value": "true", "type": "bool"}},
    "F": {"value": "0.5", "type": "float"},
    "D": {"value": "0.5", "type": "double"}
}}})";

// One descriptor for each path, wrapped in a "value" object inside a list. "G.S" gets the name
// "Name of G.S" and the description "About G.S", so a row shows which descriptor it was built
// from.
QString reply(const QStringList& paths)
{
    QStringList entries;
    for (const QString& path : paths) {
        // A single arg() call replaces every %1, so the path lands in all three places.
        entries.append(QString(R"({"value": {"path": "%1", "display_name": "Name of %1",
            "description": "About %1"}})")
                           .arg(path));
    }
    return R"({"reply": "OK", "result": {"list": [)" + entries.join(',') + "]}}";
}

QVariant role(const SimplifiedSettingsModel& model, int row, int role)
{
    return model.data(model.index(row), role);
}

// One "key|name" text for each row, in row order: the key is the last element of the path, the
// name comes from the reply. G.S gives "S|Name of G.S".
QStringList keys(const SimplifiedSettingsModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.append(role(model, row, SimplifiedRoles::KeyRole).toString() + "|" +
                   role(model, row, SimplifiedRoles::NameRole).toString());
    }
    return out;
}

} // namespace

// The replies are handed to the model directly, so no server is needed. The document has to be set
// first, because a reply holds only paths and descriptions; type and value are looked up in the
// document.
class SimplifiedSettingsModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Records every message as "level|title|message|reset state". The last part is taken at
        // the moment of arrival, so it tells whether a model reset was still open.
        QObject::connect(&board_, &UiMsgBoard::newMessage, this, [this](UiMsg msg) {
            messages_.append(QString("%1|%2|%3|%4")
                                 .arg(msg.level())
                                 .arg(msg.title(), msg.message())
                                 .arg(inReset_ ? "in reset" : "after reset"));
        });
    }

    // Runs before every test function and every data row, so each sees only its own messages.
    void init() { messages_.clear(); }

    // Two paths, G.S and G.N.T: their rows, and the edits they report.
    void rowsAndEdits()
    {
        SimplifiedSettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(DOCUMENT);
        // The document alone makes no rows; they come with the reply.
        QCOMPARE(model.rowCount(), 0);
        // Created after the document was set, so that it counts only the signal of the reply.
        QSignalSpy rebuilt(&model, &SimplifiedSettingsModel::jsonDataChanged);
        // One descriptor sits in an array and the other directly in an object. Both are found,
        // whatever the names around their "value" objects are.
        model.applySimplifiedSettingsReply(
            R"({"result": {"basic": [{"value": {"path": "G.S", "display_name": "Speed",
                "description": " Fast\n  or\n    slow "}}],
              "more": {"value": {"path": "G.N.T", "display_name": "Toggle"}}}})");
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(model.property("count").toInt(), 2);
        QCOMPARE(keys(model), (QStringList{"S|Speed", "T|Toggle"}));
        QCOMPARE(role(model, 0, SimplifiedRoles::TypeRole), QVariant("int"));
        // The document's text "4" has become an integer because the type is "int".
        QCOMPARE(role(model, 0, SimplifiedRoles::ValueRole), QVariant(4));
        QCOMPARE(role(model, 0, SimplifiedRoles::LevelRole), QVariant(1));
        QCOMPARE(role(model, 0, SimplifiedRoles::VisibleRole), QVariant(true));
        // The server's description replaces the setting's own text; no range.
        QCOMPARE(role(model, 0, SimplifiedRoles::TooltipRole), QVariant("Fast or slow."));
        // This setting has neither a description nor a text of its own, so only the added full
        // stop is left.
        QCOMPARE(role(model, 1, SimplifiedRoles::TooltipRole), QVariant("."));
        // The limits "1" and "9" arrive as doubles, although the setting itself is an int.
        QCOMPARE(role(model, 0, SimplifiedRoles::ValidatorRole).toMap().value("range"),
                 QVariant(QVariantMap{{"min", 1.0}, {"max", 9.0}}));
        QCOMPARE(role(model, 1, SimplifiedRoles::ValueRole), QVariant(true));
        // The numbers are pinned along with the names: Qt::UserRole is 256, so these are the
        // second and the eighth role after it.
        QCOMPARE(model.roleNames().value(258), QByteArray("name"));
        QCOMPARE(model.roleNames().value(264), QByteArray("tooltip"));

        QSignalSpy edits(&model, &SimplifiedSettingsModel::simplifiedSettingDataChanged);
        QSignalSpy pending(&model, &SimplifiedSettingsModel::changesPendingChanged);
        QVERIFY(model.setData(model.index(1), false, SimplifiedRoles::ValueRole));
        QVERIFY(model.setData(model.index(0), 5, SimplifiedRoles::ValueRole));
        QCOMPARE(edits.count(), 2);
        // An edit carries the first, second and last element of the path, then the new value. G.S
        // has only two elements, so "S" stands there twice.
        QCOMPARE(edits.at(0).first().toList(), (QVariantList{"G", "N", "T", false}));
        QCOMPARE(edits.at(1).first().toList(), (QVariantList{"G", "S", "S", 5}));
        QVERIFY(model.changesPending());
        // Both rows go back to the values of the document, which makes them unchanged again.
        QVERIFY(model.setData(model.index(1), true, SimplifiedRoles::ValueRole));
        QVERIFY(model.setData(model.index(0), 4, SimplifiedRoles::ValueRole));
        // One notice whenever the number of changed rows changes.
        QStringList notices;
        for (const auto& notice : pending) {
            notices.append(notice.first().toString());
        }
        // The number of changed rows goes 1, 2, 1, 0. Each step gives a notice, and only the last
        // one says that nothing is pending.
        QCOMPARE(notices, (QStringList{"true", "true", "true", "false"}));
        QVERIFY(!model.changesPending());
        // The key cannot be edited, and row 2 is past the end of a list of two. Neither attempt
        // may report an edit, so the count below stays at four.
        QVERIFY(!model.setData(model.index(0), 4, SimplifiedRoles::KeyRole));
        QVERIFY(!model.setData(model.index(2), 4, SimplifiedRoles::ValueRole));
        QCOMPARE(edits.count(), 4);

        // A new document drops the edits with the rows.
        QVERIFY(model.setData(model.index(0), 6, SimplifiedRoles::ValueRole));
        model.setJsonData(DOCUMENT);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.changesPending());
        // The dropped edit was the only one, so the new document itself announces that nothing is
        // pending.
        QCOMPARE(pending.last().first(), QVariant(false));
        QCOMPARE(messages_, QStringList());
    }

    void typesAndDescriptions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("typeRole");
        QTest::addColumn<QString>("tooltip");
        // A "float" setting reports the type "text", while "double" keeps its own name. The
        // missing full stop is added.
        QTest::newRow("float is single precision") << "G.F"
                                                   << "d"
                                                   << "text"
                                                   << "d.";
        // A description that already ends in a full stop does not get a second one.
        QTest::newRow("double") << "G.D"
                                << "d."
                                << "double"
                                << "d.";
        // The break and the two blanks after it become one blank.
        QTest::newRow("two lines, indented by two") << "G.S"
                                                    << "First line\n  second line"
                                                    << "int"
                                                    << "First line second line.";
        QTest::newRow("indented by four") << "G.S"
                                          << "a\n    b"
                                          << "int"
                                          << "a b.";
        // No blank follows the break, so it is kept.
        QTest::newRow("other line breaks stay") << "G.S"
                                                << "a\nb"
                                                << "int"
                                                << "a\nb.";
        // Each break joins its own blanks only: the break before an
        // indented line stays, and a break with one blank joins too.
        QTest::newRow("empty line before an indented one") << "G.S"
                                                           << "a\n\n   b"
                                                           << "int"
                                                           << "a\n b.";
        // The first break and its one blank give a blank, the second break and its two blanks give
        // another, hence two blanks between "a" and "b".
        QTest::newRow("blank line of one blank") << "G.S"
                                                 << "a\n \n  b"
                                                 << "int"
                                                 << "a  b.";
    }

    void typesAndDescriptions()
    {
        QFETCH(QString, path);
        QFETCH(QString, description);
        QFETCH(QString, typeRole);
        QFETCH(QString, tooltip);
        SimplifiedSettingsModel model;
        model.setJsonData(DOCUMENT);
        // Built as objects and not as text, because the line breaks in the descriptions must be
        // escaped to be valid JSON.
        const QJsonObject described{{"path", path}, {"description", description}};
        const QJsonObject text{{"result", QJsonObject{{"value", described}}}};
        model.applySimplifiedSettingsReply(QString::fromUtf8(QJsonDocument(text).toJson()));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(role(model, 0, SimplifiedRoles::TypeRole).toString(), typeRole);
        QCOMPARE(role(model, 0, SimplifiedRoles::TooltipRole).toString(), tooltip);
        if (path == "G.F") {
            // 0.5 is exact in both precisions, so the value alone would not show whether the
            // variant holds a float or a double; its type is checked first.
            QCOMPARE(role(model, 0, SimplifiedRoles::ValueRole).userType(), int(QMetaType::Float));
            QCOMPARE(role(model, 0, SimplifiedRoles::ValueRole).toFloat(), 0.5f);
        }
    }

    // Paths the document lacks, or of one element, are dropped with their
    // descriptors; the others keep theirs.
    void droppedPaths()
    {
        SimplifiedSettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(DOCUMENT);
        // Only G.S and G.N.T can be resolved. The others name a missing member or group, have a
        // single element or an empty one, or go on below the text of a value.
        model.applySimplifiedSettingsReply(
            reply({"G.X.T", "G", "G.S", "G..T", "Other.S", "G.N.T", "G.S.value.more"}));
        // Dropped paths stand before and between the kept ones, so a descriptor list out of step
        // with the rows would show here as a wrong name.
        QCOMPARE(keys(model), (QStringList{"S|Name of G.S", "T|Name of G.N.T"}));
        QCOMPARE(role(model, 1, SimplifiedRoles::TooltipRole), QVariant("About G.N.T."));
        // A reply that still gives some rows is no error, and the operator is not told of the
        // dropped paths.
        QCOMPARE(messages_, QStringList());
    }

    // Each reply replaces the list: two documents written before the first
    // reply came give one list.
    void repliesReplaceTheList()
    {
        SimplifiedSettingsModel model;
        QAbstractItemModelTester tester(&model);
        model.setJsonData(DOCUMENT);
        model.setJsonData(DOCUMENT);
        model.applySimplifiedSettingsReply(reply({"G.S", "G.N.T"}));
        // An edit left pending, to see what the second reply does with it.
        QVERIFY(model.setData(model.index(0), 7, SimplifiedRoles::ValueRole));
        // Created after the edit, so that its own notice is not counted.
        QSignalSpy pending(&model, &SimplifiedSettingsModel::changesPendingChanged);
        model.applySimplifiedSettingsReply(reply({"G.S", "G.N.T"}));
        QCOMPARE(keys(model), (QStringList{"S|Name of G.S", "T|Name of G.N.T"}));
        // The value is read from the document again: 4, not the edited 7.
        QCOMPARE(role(model, 0, SimplifiedRoles::ValueRole), QVariant(4));
        // One notice, for the number of changed rows going from one to none.
        QCOMPARE(pending.count(), 1);
        QVERIFY(!model.changesPending());
    }

    void refusedReplies_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("messages");
        // The common start of the expected lines, in the form recorded in initTestCase(); each row
        // adds the reset state.
        const QString error = "2|Sensor Configuration Error|Could not load Simplified Setting|";
        QTest::newRow("no result")
            << DOCUMENT << R"({"reply": "OK"})" << QStringList{error + "after reset"};
        // Here "value" is a number, and the object in the list has a path but no "value" around
        // it, so neither counts as a descriptor.
        QTest::newRow("no value objects")
            << DOCUMENT << R"({"result": {"value": 3, "list": [{"path": "G.S"}]}})"
            << QStringList{error + "after reset"};
        QTest::newRow("not JSON") << DOCUMENT << "Error: unavailable"
                                  << QStringList{error + "after reset"};
        // "G.X" fails at the setting and "Y.S" at the group. With no path left, the whole reply is
        // refused.
        QTest::newRow("no path in the document")
            << DOCUMENT << reply({"G.X", "Y.S"}) << QStringList{error + "after reset"};
        QTest::newRow("only a one-element path")
            << DOCUMENT << reply({"G"}) << QStringList{error + "after reset"};
        // The member names are case-sensitive, so "settings" is not found. This is the one case
        // that ends without a message.
        QTest::newRow("document without Settings")
            << R"({"settings": {}})" << reply({"G.S"}) << QStringList{};
    }

    // Refused replies leave an empty list; most tell the operator, after
    // any model reset begun has ended.
    void refusedReplies()
    {
        QFETCH(QString, document);
        // This variable hides the helper of the same name, which is why the helper is called as
        // ::reply below.
        QFETCH(QString, reply);
        QFETCH(QStringList, messages);
        SimplifiedSettingsModel model;
        QAbstractItemModelTester tester(&model);
        // A message sent between these two signals would be recorded as "in reset" and fail the
        // comparison at the end.
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { inReset_ = true; });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { inReset_ = false; });
        model.setJsonData(DOCUMENT);
        // A good reply first, so that the final zero shows a list that was emptied and not one
        // that was never filled.
        model.applySimplifiedSettingsReply(::reply({"G.S"}));
        QCOMPARE(model.rowCount(), 1);
        model.setJsonData(document);
        model.applySimplifiedSettingsReply(reply);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(messages_, messages);
    }

    // Without a command client nothing is sent: one warning, an empty list.
    void noCommandClient()
    {
        // The precondition of this test: with a client in the process the model would have
        // somewhere to send its request.
        QVERIFY(korvanta::tavrix::TavrixClient::getInstance() == nullptr);
        auto& sink = korvanta::test_support::RecordingSink::processWide(LogLevel::trace);
        // The sink serves the whole process, so lines logged by earlier tests are removed before
        // counting.
        sink.clear();
        SimplifiedSettingsModel model;
        model.setJsonData(DOCUMENT);
        QCOMPARE(model.rowCount(), 0);
        // The document is kept and parsed even though the request could not be made.
        QCOMPARE(model.jsonData(), QString(DOCUMENT));
        QCOMPARE(model.jsonMap().value("Settings").toMap().keys(), QStringList{"G"});
        // QCOMPARE wants the same type on both sides, hence the std::size_t.
        QCOMPARE(sink.countContaining("the simplified settings were not requested"),
                 std::size_t(1));
    }

private:
    // Lives as long as the test object, so the one connection made in initTestCase() serves all
    // tests.
    UiMsgBoard board_;
    QStringList messages_;
    // True from modelAboutToBeReset to modelReset of the model in refusedReplies(); the other
    // tests leave it false.
    bool inReset_ = false;
};

// Renames the main() that the next macro defines, and is undone before the moc output is included.
#define main tavrix_qtest_SimplifiedSettingsModelTest
QTEST_GUILESS_MAIN(SimplifiedSettingsModelTest)
#undef main
#include "SimplifiedSettingsModelTest.moc"
