// The credential cipher of the security endpoint's fields: a vector computed
// with the openssl command-line tool, the padding lengths, a round trip and
// the reply maps.
#include "security/HttpCredentialCipher.h"

#include <QtTest>

using namespace korvanta::tavrix::http_client;

class HttpCredentialCipherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownAnswer()
    {
        // printf '{"users":{}}' | openssl enc -aes-128-cbc
        //   -K $(printf admin01 | openssl md5 -r | cut -c1-32)
        //   -iv $(printf 'Pass#word1' | openssl md5 -r | cut -c1-32) | xxd -p
        QCOMPARE(md5Hex("admin01"), QString("18c6d818ae35a3e8279b5330eda01498"));
        // The 12 bytes of plaintext are padded to one 16-byte block, hence 32 hexadecimal digits
        // for key, IV and result alike.
        QCOMPARE(encryptCredential("admin01", "Pass#word1", R"({"users":{}})"),
                 QString("32fcc556ddcd76ec4fd83395b68770c4"));
        QCOMPARE(decryptCredential("admin01", "Pass#word1", "32fcc556ddcd76ec4fd83395b68770c4"),
                 QString(R"({"users":{}})"));
    }

    // The server's hexadecimal text may come in either letter case.
    void hexInEitherCase_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::newRow("lower case") << "lower";
        QTest::newRow("upper case") << "upper";
        QTest::newRow("mixed case") << "mixed";
    }

    void hexInEitherCase()
    {
        QFETCH(QString, letters);
        // Works on its own copy of the text. For "mixed" only even positions are raised, so
        // 328de62e becomes 328dE62e and one string holds both cases.
        const auto inCase = [&letters](QByteArray hex) {
            for (int i = 0; i < hex.size(); ++i) {
                if (letters == "upper" || (letters == "mixed" && i % 2 == 0))
                    hex[i] = char(QChar::toUpper(uint(hex[i])));
            }
            return hex;
        };
        const QByteArray sealed = inCase("32fcc556ddcd76ec4fd83395b68770c4");
        QCOMPARE(decryptCredential("admin01", "Pass#word1", sealed), QString(R"({"users":{}})"));
        const QString users = R"({"users":{"bob001":{"enabled":"true"}}})";
        const QByteArray header =
            inCase(encryptCredential("admin01", "Pass#word1", users).toLatin1());
        const QVariantMap request{{"thisUser", "admin01"}, {"thisPwd", "Pass#word1"}};
        QCOMPARE(decryptReplyMap(request, "users", header),
                 (QVariantMap{{"bob001", QVariantMap{{"enabled", "true"}}}}));
    }

    void lengthsAndRoundTrip()
    {
        // Padding adds 1 to 16 bytes: empty text becomes one full block (32 digits), and 16 bytes,
        // already a whole block, get a second one (64 digits).
        QCOMPARE(encryptCredential("u", "p", "").size(), 32);
        QCOMPARE(encryptCredential("u", "p", "0123456789abcdef").size(), 64);
        const QString text = QString::fromUtf8("Grüße:ÄÖ#1 and more than one block of text");
        const QString sealed = encryptCredential("Jürgen", "Pässword9!", text);
        QVERIFY(QRegularExpression("^[0-9a-f]+$").match(sealed).hasMatch());
        QCOMPARE(decryptCredential("Jürgen", "Pässword9!", sealed.toLatin1()), text);
        // Another user name means another key; the result must be empty text, not garbage.
        QCOMPARE(decryptCredential("Jurgen", "Pässword9!", sealed.toLatin1()), QString());
        // The password is only the IV: another one garbles the first block alone.
        const QString garbled = decryptCredential("Jürgen", "other", sealed.toLatin1());
        QVERIFY(garbled != text);
        // The first 16 bytes hold only 12 characters, "Grüße:ÄÖ#1 a", as four of them take two
        // bytes, so skipping 16 characters starts inside the second block. Comparing the end
        // avoids relying on how many characters the garbled bytes decode to.
        QVERIFY(garbled.endsWith(text.mid(16)));
        // One digit less leaves half a byte at the end, which must reject the whole text.
        QCOMPARE(decryptCredential("Jürgen", "Pässword9!", sealed.toLatin1().chopped(1)),
                 QString());
        QCOMPARE(decryptCredential("Jürgen", "Pässword9!", "zz" + sealed.toLatin1().mid(2)),
                 QString());
    }

    void replyMaps_data()
    {
        QTest::addColumn<QString>("plaintext");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap users{
            {"alice01", QVariantMap{{"userType", "Admin"}, {"enabled", "true"}}},
            {"viewer1", QVariantMap{{"userType", "Viewer"}, {"enabled", "false"}}}};
        // viewer1 comes before alice01 here, unlike in the expected map; QVariantMap sorts by key,
        // so the order does not matter.
        const QString usersJson = R"({"users":{"viewer1":{"userType":"Viewer","enabled":"false"},)"
                                  R"("alice01":{"userType":"Admin","enabled":"true"}}})";
        QTest::newRow("nested objects")
            << usersJson << "Pass#word1" << QByteArray() << "users" << users;
        QTest::newRow("plain members") << R"({"settings":{"secureTcp":"true","expiry":365}})"
                                       << "Pass#word1" << QByteArray() << "settings"
                                       << QVariantMap{{"secureTcp", "true"}, {"expiry", 365}};
        // A wrong IV leaves the padding intact but destroys the first 16 bytes, {"users":{"viewe,
        // so what remains is no JSON and the map is empty.
        QTest::newRow("wrong password")
            << usersJson << "Pass#word2" << QByteArray() << "users" << QVariantMap();
        QTest::newRow("no JSON") << "users: alice01"
                                 << "Pass#word1" << QByteArray() << "users" << QVariantMap();
        QTest::newRow("member no object")
            << R"({"users":"alice01"})"
            << "Pass#word1" << QByteArray() << "users" << QVariantMap();
        // The explicit size keeps the leading NUL, at which a plain C string would end. The digits
        // after it must not count as ciphertext.
        QTest::newRow("NUL in header value")
            << usersJson << "Pass#word1" << QByteArray("\0ffee", 5) << "users" << users;
    }

    void replyMaps()
    {
        QFETCH(QString, plaintext);
        QFETCH(QString, password);
        QFETCH(QByteArray, suffix);
        QFETCH(QString, member);
        QFETCH(QVariantMap, expected);
        // Sealed with the fixed password whatever the row says; the row's password goes only into
        // the request, which is how the mismatch arises.
        const QByteArray header = encryptCredential("admin01", "Pass#word1", plaintext).toLatin1();
        const QVariantMap request{{"thisUser", "admin01"}, {"thisPwd", password}};
        QCOMPARE(decryptReplyMap(request, member, header + suffix), expected);
    }
};

// QTEST_GUILESS_MAIN defines a function called main; the rename gives this one a name of its own,
// so it cannot clash with another main at link time.
#define main tavrix_qtest_HttpCredentialCipherTest
QTEST_GUILESS_MAIN(HttpCredentialCipherTest)
#undef main
#include "HttpCredentialCipherTest.moc"
