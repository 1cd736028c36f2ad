// The credential rules and the user commands built on them, with their exact
// refusal texts.
#include "security/CredentialRules.h"
#include "security/CredentialCommands.h"
#include "security/HttpCredentialCipher.h"

#include <QtTest>

using namespace korvanta::tavrix::http_client;

// Two table-driven tests cover the checks and the command builders that rely on them. The first
// table feeds a text to the user name check or the password check and compares the verdict. The
// second builds a rename or a set command and compares its accepted flag and its exact text. A
// password in an accepted command is decrypted again with the acting user's name and password, so
// that row tests the builder and the cipher together. The rows share no state.
class CredentialRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<bool>("isUserName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("passes");
        QTest::newRow("name of 5") << true << "abcde"
                                   << "" << false;
        QTest::newRow("name of 6") << true << "abcdef"
                                   << "" << true;
        QTest::newRow("name with space") << true << "abc def"
                                         << "" << false;
        QTest::newRow("name with tab") << true << "abc\tdef"
                                       << "" << false;
        QTest::newRow("name with colon") << true << "abc:def"
                                         << "" << false;
        // The literal is split because a hex escape takes in as many hex digits as follow: written
        // in one piece, d, e and f would belong to the escape.
        QTest::newRow("name with control") << true
                                           << "abc\x01"
                                              "def"
                                           << "" << false;
        QTest::newRow("name with accent") << true << QString::fromUtf8("josé01") << "" << false;
        QTest::newRow("name with punctuation") << true << "j.doe-1"
                                               << "" << true;
        QTest::newRow("password of 8, four kinds") << false << "Abcdef1!"
                                                   << "operator" << true;
        // Seven characters with a capital, a small letter, a digit and a special one, so length
        // alone decides. The row above has one letter more and passes.
        QTest::newRow("password of 7, four kinds") << false << "Abcde1!"
                                                   << "operator" << false;
        QTest::newRow("no capital") << false << "abcdefg1!"
                                    << "operator" << false;
        QTest::newRow("no small") << false << "ABCDEFG1!"
                                  << "operator" << false;
        QTest::newRow("no digit") << false << "Abcdefgh!"
                                  << "operator" << false;
        QTest::newRow("no special") << false << "Abcdefgh1"
                                    << "operator" << false;
        QTest::newRow("space as only special") << false << "Abcd efg1"
                                               << "operator" << false;
        // The exclamation mark already supplies the special character, so this row shows that a
        // space is refused in itself, not just left uncounted.
        QTest::newRow("space besides a special") << false << "Abcd efg1!"
                                                 << "operator" << false;
        // Eleven characters of all four kinds: what refuses it is "operator" inside it, found
        // without regard to case.
        QTest::newRow("contains name, other case") << false << "xOPERATOR1!"
                                                   << "operator" << false;
        // The name must occur whole to refuse a password: "OPERAT" lacks the last two letters of
        // "operator".
        QTest::newRow("contains part of name") << false << "xOPERAT1!"
                                               << "operator" << true;
        // Each byte outside ASCII counts as one special character.
        QTest::newRow("multi-byte letter as special")
            << false << QString::fromUtf8("Abcdefé1") << "operator" << true;
        // Six characters, or seven bytes in UTF-8, since the accented letter takes two. Either
        // count falls short of eight.
        QTest::newRow("multi-byte letter counts bytes")
            << false << QString::fromUtf8("Abcdé1") << "operator" << false;
    }

    void rules()
    {
        QFETCH(bool, isUserName);
        QFETCH(QString, text);
        QFETCH(QString, userName);
        QFETCH(bool, passes);
        // Rows for a user name leave the userName column empty, as it is passed to the password
        // check alone.
        QCOMPARE(isUserName ? checkUserName(text) : checkPassword(text, userName), passes);
    }

    void commands_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("newUser");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        const QString cannotSet = "Cannot set credentials: \n";
        QTest::newRow("set, no new user")
            << false << ""
            << "Abcdef1!" << false << cannotSet + "The request must set\nnew credentials";
        QTest::newRow("set, bad name")
            << false << "op:erator"
            << "Abcdef1!" << false << cannotSet + "due to user name not following the rule";
        // Ten characters of all four kinds, refused because the password contains the new user's
        // name in another case.
        QTest::newRow("set, bad password")
            << false << "operator"
            << "Operator1!" << false << cannotSet + "due to user password not following the rule";
        // "op" would fail the name rule, as the rename row below shows, yet it passes here. The
        // empty password keeps its place between two colons, so the user type stays the fourth
        // field.
        QTest::newRow("set, no password: nothing checked")
            << false << "op"
            << "" << true << "SetCredentials:op::Viewer";
        // An empty text sends an accepted row on to the field checks at the end of commands(),
        // where the password is decrypted.
        QTest::newRow("set") << false << "operator"
                             << "Abcdef1!" << true << "";
        QTest::newRow("rename, bad name") << true << "op"
                                          << "" << false
                                          << "Cannot rename user: \ndue to user name not "
                                             "following the rule";
        // The "%2" must come through unchanged. Chained QString::arg calls would take it for a
        // place marker if the name were filled in before another argument.
        QTest::newRow("rename") << true << "operator%2"
                                << "" << true << "RenameUser:old:operator%2";
    }

    void commands()
    {
        QFETCH(bool, rename);
        QFETCH(QString, newUser);
        QFETCH(QString, newPwd);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        const CredentialCommand command =
            rename ? renameUserCommand("old", newUser)
                   : setCredentialsCommand("admin01", "Pass#word1", newUser, newPwd, "Viewer");
        QCOMPARE(command.accepted, accepted);
        if (accepted && !rename)
            QCOMPARE(command.userInRequest, newUser);
        if (!text.isEmpty()) {
            QCOMPARE(command.text, text);
            return;
        }
        // The password travels encrypted for the acting user.
        const QStringList fields = command.text.split(':');
        // Stops the test before the indexing below if the count differs. It also shows that the
        // encrypted password holds no colon, which would split it into more fields.
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QString("SetCredentials"));
        QCOMPARE(fields[1], newUser);
        QCOMPARE(decryptCredential("admin01", "Pass#word1", fields[2].toLatin1()), newPwd);
        QCOMPARE(fields[3], QString("Viewer"));
    }
};

// The macro below defines a function called main. Renaming it gives this test an entry point of
// its own name, so it can be linked beside others that do the same.
#define main tavrix_qtest_CredentialRulesTest
QTEST_GUILESS_MAIN(CredentialRulesTest)
#undef main
#include "CredentialRulesTest.moc"
