// End-to-end test of an operator logging in to a secured server: the
// simulated server plays its "view" site (two lidars around a zone) on the
// ports an address alone reaches (commands on 17177, HTTP on 8080), secured,
// with a stream key of the test's own and two accounts, an administrator and
// a disabled viewer; its data stream is encrypted with that key. tavrix_ui
// -multi knows it as the last server and connects by itself. The login popup
// asks; a wrong password and the disabled viewer are refused, each with its
// own line; the administrator's login closes the popup and the lidars'
// clouds appear, which needs the key; "Logout" on the "Profile" tab brings
// the popup back. Neither the key nor a password reaches the client's
// output. Texts are told apart in the grabs by the width of their ink,
// measured against the same font here.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QtTest>

#include <functional>

#include "LoginPopup.h"
#include "SceneViewImage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace login_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

// The stream key: its text must never show in the client's output.
const char* const TOKEN = "5e7a0c1d2b3f4e5a6978a9b8c7d6e5f40312233445566778899aabbccddeeff0";
// Typed through XTest without a shift key: lower case and digits only.
const char* const ADMIN = "admin1";
const char* const ADMIN_PASSWORD = "adminpass1";
const char* const VIEWER = "viewer1";
const char* const VIEWER_PASSWORD = "viewerpass1";

// Left of the popup's close button, the column of its texts.
QRect textColumn(const QRect& popup)
{
    return QRect(popup.left() + 4, popup.top() + 2, 240, popup.height() - 4);
}

// The settings side panel's tab strip: "Profile" is the first 76 wide tab;
// the profile page's round "Logout" button follows the user name and
// password lines.
const QPoint PROFILE_TAB(PANEL_LEFT + 38, BAR_HEIGHT + 20);
const QPoint LOGOUT(PANEL_LEFT + 78, BAR_HEIGHT + 203);

// The popup's texts stand light on its dark fill.
bool light(QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 400; }

// Red text: red well above green and blue. Its anti-aliased edges blend
// with the popup's dark fill and lose brightness, not hue, so a brightness
// bound cut the first and last letters' thin strokes off the line.
bool red(QRgb pixel)
{
    return qRed(pixel) > 120 && qRed(pixel) > 2 * qGreen(pixel) && qRed(pixel) > 2 * qBlue(pixel);
}

// The ink of each line of text within area, top down: rows of wanted
// pixels, joined across gaps of a few rows (the dot of an "i", thin strokes
// of anti-aliased text).
std::vector<QRect> inkLines(const QImage& image, const QRect& area,
                            const std::function<bool(QRgb)>& wanted)
{
    constexpr int GAP = 3;
    std::vector<QRect> lines;
    QRect line;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRect row;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (wanted(image.pixel(x, y))) {
                row |= QRect(x, y, 1, 1);
            }
        }
        if (!row.isNull()) {
            line |= row;
        } else if (!line.isNull() && y - line.bottom() > GAP) {
            lines.push_back(line);
            line = QRect();
        }
    }
    if (!line.isNull()) {
        lines.push_back(line);
    }
    return lines;
}

// The width of text's ink in the client's default font, bold and of a
// pixel size when asked.
int inkWidth(const QString& text, int pixelSize = 0, bool bold = false)
{
    QFont font;
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    font.setBold(bold);
    return QFontMetrics(font).boundingRect(text).width();
}

// Whether an ink width is that of the text: the client draws its own glyphs
// (distance fields), a pixel or two off the font's.
bool widthOf(int width, const QString& text, int pixelSize = 0, bool bold = false)
{
    return qAbs(width - inkWidth(text, pixelSize, bold)) <= 4;
}

} // namespace

class LoginE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    LoginE2eTest() : SimSession("e2e_login") {}

private:
    // The popup open with its title and the server's name on top: "Login"
    // and "sim" (the name the server is known by).
    static bool loginPopupShown(const QImage& image, QString* seen)
    {
        const QRect popup = e2e::login::popupIn(image);
        if (popup.isNull()) {
            *seen = QStringLiteral("no popup");
            return false;
        }
        const std::vector<QRect> lines = inkLines(image, textColumn(popup), light);
        if (lines.size() < 2) {
            *seen = QStringLiteral("%1 lines of text").arg(lines.size());
            return false;
        }
        *seen = QStringLiteral("title %1 wide (\"Login\" %2), name %3 wide (\"sim\" %4)")
                    .arg(lines[0].width())
                    .arg(inkWidth("Login", 18, true))
                    .arg(lines[1].width())
                    .arg(inkWidth("sim"));
        return widthOf(lines[0].width(), "Login", 18, true) && widthOf(lines[1].width(), "sim");
    }

    static bool cloudsShown(const QImage& image)
    {
        return cloudColour(image, site::SENSORS[0]) != 0 &&
               cloudColour(image, site::SENSORS[1]) != 0;
    }

    // Types a user and password into the popup's fields and presses Return.
    void signIn(const QString& user, const QString& password)
    {
        const QRect popup = e2e::login::popupIn(grab());
        QVERIFY2(!popup.isNull(), "no popup to sign in with");
        x.click(window, e2e::login::userField(popup));
        x.selectAll();
        x.type(user);
        x.click(window, e2e::login::passwordField(popup));
        x.type(password);
        x.key(XK_Return);
    }

    e2e::WalkSteps walk;

private Q_SLOTS:
    // The accounts and the stream key given to the server; the clouds split
    // by lidar, and debug lines on the client's console, where a secret
    // would show.
    void initTestCase()
    {
        writeAccounts(QStringLiteral("%1 Admin %2\n%3 Viewer %4 disabled\n")
                          .arg(ADMIN, ADMIN_PASSWORD, VIEWER, VIEWER_PASSWORD));
        startWithSplitClouds(
            {"--scenario", "view", "--secured", "--token", TOKEN, "--accounts", accountsPath}, {});
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(serverSaid("\nencrypted"), "the stream is not encrypted");
    }

    void cleanup() { walk.taken(); }

    void cleanupTestCase() { stop(); }

    // The secured server's question answered, the popup asks for a login
    // with the server's name; no cloud shows yet.
    void popupAsksForALogin()
    {
        QString seen;
        QImage image;
        QVERIFY2(waitForGrab(
                     "popup",
                     [&](const QImage& grabbed) {
                         image = grabbed;
                         return loginPopupShown(grabbed, &seen);
                     },
                     START_TIMEOUT_MS),
                 qPrintable(seen));
        QVERIFY(!cloudsShown(image));
    }

    // Refused logins keep the popup and show why, each its own line.
    void refusedLogins_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("other");
        QTest::newRow("wrong password") << ADMIN << "wrongpass1"
                                        << "The ID or password is incorrect"
                                        << "This user account is disabled";
        QTest::newRow("disabled viewer")
            << VIEWER << VIEWER_PASSWORD << "This user account is disabled"
            << "The ID or password is incorrect";
    }

    void refusedLogins()
    {
        E2E_AFTER(walk, "popupAsksForALogin");
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, line);
        QFETCH(QString, other);
        QVERIFY(qAbs(inkWidth(line) - inkWidth(other)) > 8);
        signIn(user, password);
        if (QTest::currentTestFailed()) {
            return;
        }
        QString seen;
        QVERIFY2(waitForGrab(QStringLiteral("refused_%1").arg(user),
                             [&](const QImage& image) {
                                 const QRect popup = e2e::login::popupIn(image);
                                 const std::vector<QRect> lines =
                                     popup.isNull() ? std::vector<QRect>()
                                                    : inkLines(image, textColumn(popup), red);
                                 QString title;
                                 seen = QStringLiteral("%1 red lines").arg(lines.size());
                                 if (lines.size() != 1) {
                                     return false;
                                 }
                                 seen = QStringLiteral("a red line %1 wide, \"%2\" is %3")
                                            .arg(lines[0].width())
                                            .arg(line)
                                            .arg(inkWidth(line));
                                 return widthOf(lines[0].width(), line) &&
                                        loginPopupShown(image, &title);
                             }),
                 qPrintable(seen));
    }

    // The administrator's login brings the key: the popup closes and the
    // clouds of both lidars appear.
    void administratorLogsIn()
    {
        E2E_AFTER(walk, "popupAsksForALogin");
        signIn(ADMIN, ADMIN_PASSWORD);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(waitForGrab("logged_in",
                             [&](const QImage& image) {
                                 return e2e::login::popupIn(image).isNull() && cloudsShown(image);
                             }),
                 "the popup did not close, or no clouds appeared");
    }

    // "Logout" on the "Profile" tab: the popup asks again, and the clouds
    // go with the connection.
    void logoutBringsThePopupBack()
    {
        E2E_AFTER(walk, "administratorLogsIn");
        QVERIFY(click(SETTINGS_BUTTON));
        QVERIFY2(waitForGrab("panel",
                             [](const QImage& image) {
                                 return !sameColour(image.pixel(PANEL_LEFT + 30, 320),
                                                    qRgb(0, 0, 0), 20);
                             }),
                 "the settings panel did not open");
        // The tab strip takes clicks once the panel has slid in: click until
        // the profile page's logout button shows its teal power sign.
        QVERIFY2(e2e::clickUntil(
                     STEP_TIMEOUT_MS, [&] { click(PROFILE_TAB); },
                     [&] {
                         return count(grab(), QRect(LOGOUT - QPoint(14, 14), QSize(28, 28)),
                                      [](QRgb pixel) {
                                          return sameColour(pixel, qRgb(0x4e, 0xd0, 0xc0), 24);
                                      }) > 20;
                     }),
                 "the profile page did not show its logout button");
        QVERIFY(waitForGrab("profile", [](const QImage&) { return true; }));
        QVERIFY(click(LOGOUT));
        QString seen;
        QVERIFY2(waitForGrab("logged_out",
                             [&](const QImage& image) {
                                 return loginPopupShown(image, &seen) && !cloudsShown(image);
                             }),
                 qPrintable(seen));
    }

    // The client's output, all along, held neither the stream key nor a
    // password typed.
    void secretsStayOutOfTheOutput()
    {
        E2E_AFTER(walk, "administratorLogsIn");
        grab();
        QVERIFY2(clientOutput.contains(ADMIN), "the client's output is not captured");
        for (const QByteArray& secret :
             {QByteArray(TOKEN), QByteArray(TOKEN).toUpper(), QByteArray(ADMIN_PASSWORD),
              QByteArray(VIEWER_PASSWORD), QByteArray("wrongpass1")}) {
            QVERIFY2(!clientOutput.contains(secret), secret.constData());
        }
    }
};

} // namespace login_e2e_test

#define main tavrix_qtest_LoginE2eTest
QTEST_MAIN(login_e2e_test::LoginE2eTest)
#undef main
#include "LoginE2eTest.moc"
