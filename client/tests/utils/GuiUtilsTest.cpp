// The address helpers of the screens and the address field validator.
//
// Host names are limited to "localhost" (answered by the hosts file) and a
// name with a 64-character label, which no resolver can look up and which
// fails without asking a name server. Other texts that are no address hold a
// ":" so that the resolver refuses them without asking a name server either.

#include "utils/GUIUtils.h"
#include "utils/IPv4v6Validator.h"

#include <QtTest>

using utils::GUIUtils;
using utils::IPv4v6Validator;

namespace {

// A DNS label may hold at most 63 characters, so 64 is one too many. Shortening it would make the
// name a valid one and send the tests to a name server.
const QString UNRESOLVABLE = QString(64, QLatin1Char('a')) + QStringLiteral(".example");

// Texts that the system resolver would read as some other IPv4 address.
const QStringList LOOSE_NUMBERS = {
    QStringLiteral("10.0"),            // 10.0.0.0
    QStringLiteral("127.1"),           // 127.0.0.1
    QStringLiteral("192.168.001.010"), // 192.168.1.8 (octal)
    QStringLiteral("3232235777"),      // 192.168.1.1
    QStringLiteral("1.2.3.4."),
    QStringLiteral("."),
    QString(),
};

} // namespace

// The data tables feed three checks: address family, conversions and the field validator. A text
// added to LOOSE_NUMBERS is tried by the family tests and by each of the five resolving
// conversions, so it needs no row of its own.
class GuiUtilsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharesOneInstance()
    {
        // Compares the pointers: both calls must give the same object. With no parent, no other
        // QObject deletes it.
        QCOMPARE(GUIUtils::getInstance(), GUIUtils::getInstance());
        QVERIFY(GUIUtils::getInstance()->parent() == nullptr);
    }

    void familyTests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("v4");
        QTest::addColumn<bool>("v6");
        // The expected result of isIPAddress: whether the text itself is an address, with no name
        // looked up.
        QTest::addColumn<bool>("literal");

        QTest::newRow("dotted IPv4") << "192.168.1.10" << true << false << true;
        QTest::newRow("IPv6 loopback") << "::1" << false << true << true;
        QTest::newRow("IPv6 with scope") << "fe80::1%1" << false << true << true;
        // A mapped address counts as IPv6 only, although simplifyIPv4Address turns it into its
        // IPv4 form.
        QTest::newRow("IPv4-mapped") << "::ffff:10.0.0.1" << false << true << true;
        // isIPAddress removes the brackets; the family tests do not.
        QTest::newRow("bracketed IPv6") << "[::1]" << false << false << true;
        QTest::newRow("out of range") << "300.1.1.1" << false << false << false;
        QTest::newRow("unresolvable name") << UNRESOLVABLE << false << false << false;
        for (const QString& loose : LOOSE_NUMBERS) {
            // The prefix gives the row of the empty text a readable name.
            QTest::newRow(qPrintable("loose number " + loose)) << loose << false << false << false;
        }
    }

    void familyTests()
    {
        QFETCH(QString, text);
        QFETCH(bool, v4);
        QFETCH(bool, v6);
        QFETCH(bool, literal);
        const GUIUtils* guiUtils = GUIUtils::getInstance();
        QCOMPARE(guiUtils->isIPv4(text), v4);
        QCOMPARE(guiUtils->isIPv6(text), v6);
        QCOMPARE(guiUtils->isIPAddress(text), literal);
    }

    void hostNamesStillResolve()
    {
        const GUIUtils* guiUtils = GUIUtils::getInstance();
        // Which family localhost resolves to depends on the machine, so either one will do.
        QVERIFY(guiUtils->isIPv4(QStringLiteral("localhost")) ||
                guiUtils->isIPv6(QStringLiteral("localhost")));
        // The family tests accept a name that resolves, but isIPAddress accepts only a literal
        // address. Simplifying the name must therefore yield the address and not the name again.
        QVERIFY(!guiUtils->isIPAddress(QStringLiteral("localhost")));
        const QString simplified = guiUtils->simplifyIPAddressFormat(QStringLiteral("localhost"));
        QVERIFY2(guiUtils->isIPAddress(simplified), qPrintable(simplified));
    }

    void conversions_data()
    {
        // Holds the method's name as text, which conversions() looks up at run time. Renaming a
        // method in GUIUtils still compiles and shows only as failing rows here.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The "::" stands for five zero groups here, making eight in all: 2001, 0db8, five times
        // 0000, and the final 1, which is expected as it was given.
        QTest::newRow("expand") << "unoptimizeIPv6"
                                << "2001:db8::1"
                                << "2001:0db8:0000:0000:0000:0000:0000:1";
        QTest::newRow("expand keeps IPv4") << "unoptimizeIPv6"
                                           << "10.0.0.1"
                                           << "10.0.0.1";
        QTest::newRow("brackets") << "toIPv6WithBrackets"
                                  << "::1"
                                  << "[::1]";
        QTest::newRow("no brackets") << "toIPv6WithOutBrackets"
                                     << "::1"
                                     << "::1";
        // Both the brackets and the ::ffff: prefix go, leaving plain IPv4.
        QTest::newRow("mapped in brackets") << "simplifyIPv4Address"
                                            << "[::ffff:10.0.0.1]"
                                            << "10.0.0.1";
        QTest::newRow("compress") << "simplifyIPAddressFormat"
                                  << "2001:0db8:0000:0000:0000:0000:0000:0001"
                                  << "2001:db8::1";
        QTest::newRow("address and port") << "splitIPaddressFromString"
                                          << "192.168.1.10:8080"
                                          << "192.168.1.10";
        QTest::newRow("port") << "splitPortFromString"
                              << "192.168.1.10:8080"
                              << "8080";
        // A missing port comes back as the word "undefined", not as an empty text.
        QTest::newRow("no port") << "splitPortFromString"
                                 << "192.168.1.10"
                                 << "undefined";
        // The text could also be read as an IPv6 address ending in the group 8080. The expected
        // reading takes what follows the last colon as the port.
        QTest::newRow("loopback and port") << "splitIPaddressFromString"
                                           << "::1:8080"
                                           << "::1";

        // Nothing that is not an address may reach QML as an exception; it
        // comes back as an empty text.
        const QStringList resolving = {
            QStringLiteral("unoptimizeIPv6"), QStringLiteral("toIPv6WithBrackets"),
            QStringLiteral("toIPv6WithOutBrackets"), QStringLiteral("simplifyIPv4Address"),
            QStringLiteral("simplifyIPAddressFormat")};
        // Each method gets the unresolvable name and the seven loose texts, which makes 5 x 8 = 40
        // rows. The two split methods are not among them.
        for (const QString& method : resolving) {
            QTest::newRow(qPrintable(method + " unresolvable"))
                << method << UNRESOLVABLE << QString();
            for (const QString& loose : LOOSE_NUMBERS) {
                QTest::newRow(qPrintable(method + " " + loose)) << method << loose << QString();
            }
        }
    }

    // Called through the meta-object, as QML calls them.
    void conversions()
    {
        QFETCH(QString, method);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Many rows expect an empty text. Starting from a different one keeps them from passing
        // when the call leaves the result untouched.
        QString result = QStringLiteral("not called");
        // invokeMethod returns false when no invokable method has this name and signature, so a
        // wrong name fails here. The direct connection runs the call before invokeMethod returns,
        // which the return value needs.
        QVERIFY(QMetaObject::invokeMethod(GUIUtils::getInstance(), method.toLatin1().constData(),
                                          Qt::DirectConnection, Q_RETURN_ARG(QString, result),
                                          Q_ARG(QString, text)));
        QCOMPARE(result, expected);
    }

    void validate_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("state");

        const int invalid = QValidator::Invalid;
        const int intermediate = QValidator::Intermediate;
        const int acceptable = QValidator::Acceptable;

        QTest::newRow("IPv4") << "192.168.1.10" << 12 << acceptable;
        // A complete address is accepted wherever the cursor stands.
        QTest::newRow("IPv4, cursor anywhere") << "192.168.1.10" << 3 << acceptable;
        QTest::newRow("IPv6") << "2001:db8::1" << 11 << acceptable;
        QTest::newRow("IPv6 loopback") << "::1" << 3 << acceptable;
        // Accepted because the whole name resolves, although it holds letters that no address
        // could contain.
        QTest::newRow("host name") << "localhost" << 9 << acceptable;
        QTest::newRow("partial IPv4") << "192.168." << 8 << intermediate;
        QTest::newRow("partial IPv6") << "2001:db8:" << 9 << intermediate;
        // This row and the next two are forms the resolver would read as some other address. They
        // stay unfinished input, so typing can go on but the text is not accepted.
        QTest::newRow("short form") << "10.0" << 4 << intermediate;
        QTest::newRow("octal form") << "192.168.001.010" << 15 << intermediate;
        QTest::newRow("one number") << "3232235777" << 10 << intermediate;
        QTest::newRow("hex letters") << "cafe:bad:" << 9 << intermediate;
        QTest::newRow("upper-case hex") << "FE80::A" << 7 << acceptable;
        QTest::newRow("letter beyond f") << "10:g" << 4 << invalid;
        // Nothing stands before the cursor, yet the text is refused.
        QTest::newRow("letter beyond f first") << "g:10" << 0 << invalid;
        // Only the "1" stands before the cursor, so the g behind it does not make the text
        // invalid.
        QTest::newRow("judged before the cursor") << "1g:2" << 1 << intermediate;
        // Brackets are refused in the field, although isIPAddress takes the same text.
        QTest::newRow("bracket") << "[::1]" << 5 << invalid;
        QTest::newRow("empty") << "" << 0 << intermediate;
        // The text has 5 characters, so position 9 lies outside it. This and the negative position
        // must give Invalid.
        QTest::newRow("cursor past the end") << "10.0." << 9 << invalid;
        QTest::newRow("negative cursor") << "10.0." << -1 << invalid;
    }

    void validate()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        QFETCH(int, state);
        const IPv4v6Validator validator;
        // validate() takes both arguments by reference and could rewrite them. Working on copies
        // lets the test check that the text and the cursor come back unchanged.
        QString text = input;
        int cursor = pos;
        QCOMPARE(static_cast<int>(validator.validate(text, cursor)), state);
        QCOMPARE(text, input);
        QCOMPARE(cursor, pos);
    }

    void validatorOfUnresolvableNameDoesNotThrow()
    {
        const IPv4v6Validator validator;
        QString text = UNRESOLVABLE;
        // With the cursor at 0, the later letters beyond f do not make the name invalid, so the
        // result depends on how the failed lookup is handled.
        int cursor = 0;
        QCOMPARE(validator.validate(text, cursor), QValidator::Intermediate);
    }
};

// Gives the main that the next macro defines a name of its own, so that several tests can be
// linked into one program.
#define main tavrix_qtest_GuiUtilsTest
QTEST_GUILESS_MAIN(GuiUtilsTest)
#undef main
#include "GuiUtilsTest.moc"
