/*
 * Checks that the QString templates, filled in by chained arg calls, give an exact login URL,
 * whose brackets around the IPv6 host come from the template, and an exact SetCredentials command.
 */
#include "security/HttpCommands.h"

#include <QtTest>

namespace constants = tavrix_ui::constants;

class HttpCommandsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginUrls()
    {
        QCOMPARE(QString(constants::http::LOGIN_URL_IPV6).arg("fe80::1").arg(8080),
                 QString("http://[fe80::1]:8080/v2/login"));
        QCOMPARE(QString(constants::http::SET_CREDENTIALS).arg("u").arg("p").arg("r"),
                 QString("SetCredentials:u:p:r"));
    }
};

#define main tavrix_qtest_HttpCommandsTest
QTEST_GUILESS_MAIN(HttpCommandsTest)
#undef main
#include "HttpCommandsTest.moc"
