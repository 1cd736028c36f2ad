// End-to-end test of an administrator running the server's security from
// the client: the simulated server plays its "view" site secured, with an
// administrator and a viewer in its accounts file, its own stream token, and
// one lidar that fails authentication until its credentials are set. The
// test logs in, enters configuration mode and stops live (the sections are
// locked while it runs), manages the users and the password expiry in
// "Security", sets the failing lidar's credentials in "Sensor Credentials",
// and turns the security off again, checking each step in window grabs and
// in the server's log of what it received and holds.

#include <secure_vault/LidarSecureVaultManager.h>
#include <sim_server/SimViewSite.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <vector>

#include "LoginPopup.h"
#include "SceneViewImage.h"
#include "ServerPage.h"
#include "SimSession.h"
#include "WalkSteps.h"
#include "X11Session.h"

// Its own names: the end-to-end tests are compiled together.
namespace security_e2e_test {
namespace {

using e2e::sameColour;
using e2e::waitFor;
using namespace e2e::view;

const QString ADMIN = QStringLiteral("chief01");
const QString ADMIN_PASSWORD = QStringLiteral("Chief#2024");
const QString VIEWER = QStringLiteral("watcher1");
const QString EDITOR = QStringLiteral("editor77");
const QString EDITOR_PASSWORD = QStringLiteral("Edit#2024x");
const QByteArray TOKEN = "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e";
// The lidar_west of the "view" site needs credentials.
const QString LIDAR_HOST = QStringLiteral("192.168.20.11");
const QString LIDAR_USER = QStringLiteral("lidaruser");
const QString LIDAR_PASSWORD = QStringLiteral("Lidar#Pass1");

// The top bar's start/stop button of the live source.
const QPoint START_STOP_LIVE(217, 30);
// In the "Security" title row: the expand button at its right end; in the
// "Users" header the add icon, 44 from the right.
constexpr int SECURITY_EXPAND_X = WINDOW_WIDTH - 17;
constexpr int ADD_USER_X = WINDOW_WIDTH - 44 - 13;
constexpr int SECURITY_SWITCH_X = WINDOW_WIDTH - 70;
// The lock of a sensor credentials row: 24 wide, 10 from the list's right
// end, which is 12 from the page's.
constexpr int LOCK_LEFT = WINDOW_WIDTH - 12 - 10 - 24;

// The centres of the user rows (40 high, dark) under the "Users" header.
std::vector<int> userRows(const QImage& image)
{
    const std::vector<int> headers = headerCentres(image);
    std::vector<int> rows;
    if (headers.size() < 7) {
        return rows;
    }
    int start = -1;
    for (int y = headers[4] + HEADER_HEIGHT / 2; y < headers[5] - HEADER_HEIGHT / 2; ++y) {
        const bool on = sameColour(image.pixel(PANEL_LEFT + 14, y), BAR, 3);
        if (on && start < 0) {
            start = y;
        } else if (!on && start >= 0) {
            if (y - start >= 36) {
                rows.push_back((start + y) / 2);
            }
            start = -1;
        }
    }
    return rows;
}

// The lock of a sensor credentials row (24 by 26, at LOCK_LEFT): red or
// not, and its shackle closed over the body or lifted to the right.
enum class Lock { RedOpen, RedClosed, Other };

Lock lockLooks(const QImage& image, int rowCentre)
{
    const auto redIn = [&](int left, int right) {
        int red = 0;
        for (int y = rowCentre - 12; y < rowCentre - 3; ++y) {
            for (int x = LOCK_LEFT + left; x < LOCK_LEFT + right; ++x) {
                const QRgb pixel = image.pixel(x, y);
                red += qRed(pixel) > 160 && qGreen(pixel) < 90 && qBlue(pixel) < 90 ? 1 : 0;
            }
        }
        return red;
    };
    // The closed shackle spans 6 to 18, the lifted one 11 to 23.
    const int right = redIn(20, 24);
    const int left = redIn(5, 9);
    if (right > 3 && left == 0) {
        return Lock::RedOpen;
    }
    if (left > 3 && right == 0) {
        return Lock::RedClosed;
    }
    return Lock::Other;
}

// The vertical centres of the login popup's text fields, found by their grey
// top and bottom borders.
std::vector<int> loginFields(const QImage& image)
{
    const QRect popup = e2e::login::popupIn(image);
    std::vector<int> borders;
    for (int y = popup.top() + 40; !popup.isNull() && y < popup.bottom(); ++y) {
        bool line = true;
        for (int x = popup.left() + 200; x < popup.left() + 240 && line; ++x) {
            line = sameColour(image.pixel(x, y), qRgb(0xbd, 0xbe, 0xbf), 12);
        }
        if (line && (borders.empty() || y > borders.back() + 2)) {
            borders.push_back(y);
        }
    }
    std::vector<int> centres;
    for (std::size_t i = 0; i + 1 < borders.size(); i += 2) {
        centres.push_back((borders[i] + borders[i + 1]) / 2);
    }
    return centres;
}

// Point clouds in the 3-D view, below its control buttons: thousands of
// bright points (white in configuration mode, in the lidars' colours in
// monitor mode), where a stopped stream leaves only outlines and labels.
bool cloudsShown(const QImage& image)
{
    return count(image, QRect(0, 260, PANEL_LEFT - 40, 440),
                 [](QRgb pixel) { return QColor::fromRgb(pixel).value() > 140; }) > 1500;
}

bool popupShown(const QImage& image) { return !e2e::login::popupIn(image).isNull(); }

} // namespace

class SecurityE2eTest : public QObject, private e2e::SimSession
{
    Q_OBJECT

public:
    SecurityE2eTest() : SimSession("e2e_security") {}

private:
    QTemporaryDir serverFiles;
    std::vector<int> headers;
    // The headers as configuration mode shows them, every section closed.
    std::vector<int> closedHeaders;
    e2e::WalkSteps walk;

    QString vaultPath() const { return serverFiles.filePath("lidar.vault"); }

    // The administrator's name and password into the open login popup, then
    // Return.
    void signIn(const QString& step)
    {
        std::vector<int> fields;
        QVERIFY2(waitForGrab(step + "_fields",
                             [&](const QImage& image) {
                                 fields = loginFields(image);
                                 return fields.size() == 2;
                             }),
                 "the popup shows no user name and password fields");
        // The popup keeps the last user name.
        const int x0 = (WINDOW_WIDTH - e2e::login::WIDTH) / 2 + 120;
        QVERIFY(x.retype(window, QPoint(x0, fields[0]), ADMIN));
        QVERIFY(x.retype(window, QPoint(x0, fields[1]), ADMIN_PASSWORD));
        QVERIFY(waitForGrab(step, [](const QImage&) { return true; }));
        x.key(XK_Return);
    }

    // Every section closed, as configuration mode showed them: a section that
    // the steps before left open is closed by a click on its header, found
    // as the one whose next header stands lower than when closed ("Security"
    // open shows two headers more). Whether it came to that; headers holds
    // the closed ones.
    bool sectionsClosed()
    {
        return waitFor(STEP_TIMEOUT_MS, [&] {
            // Headers read while a section slides would point at the wrong
            // one.
            standsStill("the steps before");
            const std::vector<int> now = headerCentres(grab());
            if (now == closedHeaders) {
                headers = now;
                return true;
            }
            if (now.size() == 7) {
                press(QPoint(SECURITY_EXPAND_X, now[2]));
                return false;
            }
            for (std::size_t i = 1; now.size() == closedHeaders.size() && i < now.size(); ++i) {
                if (now[i] > closedHeaders[i]) {
                    press(QPoint(PANEL_LEFT + 40, now[i - 1]));
                    break;
                }
            }
            return false;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(serverFiles.isValid());
        QFile accounts(serverFiles.filePath("accounts"));
        QVERIFY(accounts.open(QIODevice::WriteOnly));
        accounts.write(QStringLiteral("%1 Admin %2\n%3 Viewer Watch#2024\n")
                           .arg(ADMIN, ADMIN_PASSWORD, VIEWER)
                           .toUtf8());
        accounts.close();
        start({"--scenario", "view", "--secured", "--accounts", accounts.fileName(), "--token",
               QString::fromLatin1(TOKEN), "--vault", vaultPath(), "--lidar-credentials",
               QStringLiteral("%1:%2:%3").arg(LIDAR_HOST, LIDAR_USER, LIDAR_PASSWORD)},
              "http GetSecured");
    }

    void cleanup() { walk.taken(); }

    void cleanupTestCase() { stop(); }

    // The secured server asks for a login; the administrator's gets the
    // stream's token.
    void logIn()
    {
        QVERIFY2(serverOutput.contains("http secured true\nhttp stream encrypted\n"),
                 serverOutput.constData());
        QVERIFY2(waitForGrab("login", popupShown), "no login popup");
        signIn("login_typed");
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(serverSaid("http GetToken by " + ADMIN.toUtf8()), "no login reached the server");
        QVERIFY2(serverSaid("request GetZones", START_TIMEOUT_MS),
                 "the client never asked the server for its zones after the login");
        QVERIFY2(waitForGrab("logged_in", [](const QImage& image) { return !popupShown(image); }),
                 "the login popup stayed");
    }

    // Configuration mode asks for the users; with live stopped the sections
    // open for editing.
    void configuration()
    {
        E2E_AFTER(walk, "logIn");
        const QString failure = enterConfigurationMode();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(serverSaid("http ListUsers by " + ADMIN.toUtf8()), "the users were not asked for");
        QVERIFY(click(START_STOP_LIVE));
        QVERIFY2(
            waitForHeaders(*this, "tab", 5, headers),
            qPrintable(QStringLiteral("%1 section headers instead of five").arg(headers.size())));
        closedHeaders = headers;
    }

    // "Security" expanded shows "Global Settings" and "Users"; the users
    // are the viewer, and not the administrator, as the server has them.
    void usersListed()
    {
        E2E_AFTER(walk, "configuration");
        QVERIFY(headers.size() == 5);
        QVERIFY2(serverOutput.contains("http accounts " + ADMIN.toUtf8() + ":Admin " +
                                       VIEWER.toUtf8() + ":Viewer\n"),
                 serverOutput.constData());
        QVERIFY(click(QPoint(SECURITY_EXPAND_X, headers[2])));
        QVERIFY2(
            waitForHeaders(*this, "security", 7, headers),
            qPrintable(QStringLiteral("%1 section headers instead of seven").arg(headers.size())));
        QVERIFY(click(QPoint(PANEL_LEFT + 40, headers[4])));
        QVERIFY2(
            waitForGrab("users", [&](const QImage& image) { return userRows(image).size() == 1; }),
            "not one user listed");
    }

    // The add icon opens "Create User"; an editor added reaches the server's
    // accounts, and the list, asked for again, shows it.
    void addEditor()
    {
        E2E_AFTER(walk, "usersListed");
        QVERIFY(headers.size() == 7);
        QVERIFY(click(QPoint(ADD_USER_X, headers[4])));
        const QPoint userField(PANEL_LEFT + 130, headers[4] + 85);
        QVERIFY2(waitForGrab("create_form",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(userField), qRgb(255, 255, 255), 3);
                             }),
                 "Create User did not open");
        QVERIFY(x.click(window, userField));
        x.type(EDITOR);
        QVERIFY(x.click(window, QPoint(PANEL_LEFT + 110, headers[4] + 148)));
        x.type(EDITOR_PASSWORD);
        // "Editor" is the role's second choice.
        QVERIFY(press(QPoint(PANEL_LEFT + 80, headers[4] + 217)));
        x.key(XK_Down);
        x.key(XK_Return);
        QVERIFY(waitForGrab("create_filled", [](const QImage&) { return true; }));
        QVERIFY(click(QPoint(PANEL_LEFT + 156, headers[4] + 256)));
        QVERIFY2(serverSaid("http SetCredentials:" + EDITOR.toUtf8() + ":"),
                 "Add User sent nothing");
        QVERIFY2(serverSaid(":Editor by " + ADMIN.toUtf8()), serverOutput.constData());
        QVERIFY2(serverSaid("http accounts " + ADMIN.toUtf8() + ":Admin " + VIEWER.toUtf8() +
                            ":Viewer " + EDITOR.toUtf8() + ":Editor\n"),
                 serverOutput.constData());
        QVERIFY2(waitForGrab("editor_added",
                             [&](const QImage& image) { return userRows(image).size() == 2; }),
                 "the editor is not listed");
    }

    // The viewer's delete button: one request with the deletion and the
    // list; the server forgets the viewer and the list shows the editor.
    void deleteViewer()
    {
        E2E_AFTER(walk, "addEditor");
        const std::vector<int> rows = userRows(grab());
        QCOMPARE(rows.size(), std::size_t(2));
        // In name order: the editor, then the viewer.
        QVERIFY(click(QPoint(WINDOW_WIDTH - 35, rows[1])));
        QVERIFY2(serverSaid("http DeleteCredentials:" + VIEWER.toUtf8() + "\tListUsers by " +
                            ADMIN.toUtf8() + "\n"),
                 serverOutput.constData());
        QVERIFY2(serverSaid("http accounts " + ADMIN.toUtf8() + ":Admin " + EDITOR.toUtf8() +
                            ":Editor\n"),
                 serverOutput.constData());
        QVERIFY2(waitForGrab("viewer_deleted",
                             [&](const QImage& image) { return userRows(image).size() == 1; }),
                 "the viewer is still listed");
    }

    // "Password Expiry" switched on brings the days field; 30 days sent with
    // APPLY ALL reach the server's settings, and the settings are asked for
    // again in the same request, after them.
    void expiryDays()
    {
        E2E_AFTER(walk, "usersListed");
        QVERIFY(headers.size() == 7);
        QVERIFY(click(QPoint(PANEL_LEFT + 40, headers[3])));
        const QPoint expirySwitch(PANEL_LEFT + 176, headers[3] + 84);
        const QPoint daysField(PANEL_LEFT + 190, headers[3] + 129);
        QVERIFY2(waitForGrab("global_settings",
                             [&](const QImage& image) {
                                 return headerCentres(image).size() == 7 &&
                                        headerCentres(image)[4] > headers[4] + 100;
                             }),
                 "Global Settings did not open");
        QVERIFY(click(expirySwitch));
        QVERIFY2(waitForGrab("expiry_on",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(daysField.x() + 30, daysField.y()),
                                                   qRgb(255, 255, 255), 3);
                             }),
                 "the days field did not open");
        QVERIFY(x.retype(window, daysField, QStringLiteral("30")));
        drainServer();
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(serverSaid("http settings secureTcp=true expiryEnabled=true expiry=30\n"),
                 serverOutput.constData());
        QVERIFY2(serverSaid("http EditGlobalSettings:***\tGetGlobalSettings by " + ADMIN.toUtf8() +
                            "\n"),
                 serverOutput.constData());
        QVERIFY(waitForGrab("expiry_applied", [](const QImage&) { return true; }));
        // Collapsed again, for room.
        QVERIFY(click(QPoint(SECURITY_EXPAND_X, headers[2])));
        QVERIFY2(waitForHeaders(*this, "security_closed", 5, headers), "Security did not collapse");
    }

    // "Sensor Credentials" lists both lidars, the marked one with the red,
    // open lock; its popup takes the credentials, APPLY ALL sends them, and
    // the server's vault holds them encrypted. The lock closes and stays red
    // until the next sensor update.
    void lidarCredentials()
    {
        E2E_AFTER(walk, "configuration");
        QVERIFY2(sectionsClosed(), "the sections did not close");
        QVERIFY(headers.size() == 5);
        QVERIFY(click(QPoint(PANEL_LEFT + 40, headers[1])));
        // In name order: lidar_east, then lidar_west.
        const int westRow = headers[1] + 115;
        QVERIFY2(waitForGrab("sensor_credentials",
                             [&](const QImage& image) {
                                 return lockLooks(image, westRow) == Lock::RedOpen &&
                                        lockLooks(image, westRow - 34) == Lock::Other;
                             }),
                 "lidar_west shows no red, open lock");
        QVERIFY(click(QPoint(LOCK_LEFT + 12, westRow)));
        const QPoint userField(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2 - 11);
        QVERIFY2(waitForGrab("credentials_popup",
                             [&](const QImage& image) {
                                 return sameColour(image.pixel(userField), qRgb(255, 255, 255), 3);
                             }),
                 "the credentials popup did not open");
        QVERIFY(x.click(window, userField));
        x.type(LIDAR_USER);
        QVERIFY(x.click(window, QPoint(WINDOW_WIDTH / 2 - 20, WINDOW_HEIGHT / 2 + 62)));
        x.type(LIDAR_PASSWORD);
        QVERIFY(click(QPoint(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2 + 109)));
        QVERIFY2(waitForGrab("credentials_staged",
                             [&](const QImage& image) {
                                 return !sameColour(image.pixel(userField), qRgb(255, 255, 255), 3);
                             }),
                 "Submit did not close the popup");
        QVERIFY(click(APPLY_ALL));
        QVERIFY2(serverSaid("SetSensorCredentials"), "APPLY ALL sent no sensor credentials");
        auto& vault = korvanta::vault::lidar::LidarSecureVaultManager::getInstance();
        std::vector<korvanta::vault::lidar::CredentialInfo> stored;
        QVERIFY2(waitFor(STEP_TIMEOUT_MS,
                         [&] {
                             vault.openSecureVault(vaultPath().toStdWString());
                             stored = vault.getLidarCredentialsList();
                             return !stored.empty();
                         }),
                 "the server's vault stayed empty");
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(stored[0].host), LIDAR_HOST);
        QCOMPARE(QString::fromStdString(stored[0].user_name), LIDAR_USER);
        const QString encrypted = QString::fromStdString(stored[0].password);
        QVERIFY2(!encrypted.isEmpty() && !encrypted.contains(LIDAR_PASSWORD),
                 qPrintable(encrypted));
        const auto decrypted = vault.getUserAndPwd(LIDAR_HOST.toStdString());
        QVERIFY(decrypted.has_value());
        QCOMPARE(QString::fromStdString(decrypted->second), LIDAR_PASSWORD);
        QVERIFY2(waitForGrab("lock_closed",
                             [&](const QImage& image) {
                                 return lockLooks(image, westRow) == Lock::RedClosed;
                             }),
                 "the lock of lidar_west did not close");
    }

    // With live started again, the security switch turned off and the
    // administrator's "UNSECURE": the server is unsecured and streams plain,
    // the client leaves configuration mode without asking for a login, and
    // the clouds show again.
    void unsecure()
    {
        E2E_AFTER(walk, "configuration");
        QVERIFY2(sectionsClosed(), "the sections did not close");
        QVERIFY(headers.size() == 5);
        QVERIFY(click(START_STOP_LIVE));
        QVERIFY2(waitForGrab("live_again", [](const QImage& image) { return cloudsShown(image); }),
                 "no clouds with live started again");
        QVERIFY(click(QPoint(SECURITY_SWITCH_X, headers[2])));
        QVERIFY2(waitForGrab("unsecure", popupShown), "no verification popup");
        signIn("unsecure_typed");
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(serverSaid("http SetSecured:false by " + ADMIN.toUtf8()),
                 serverOutput.constData());
        QVERIFY2(serverSaid("http secured false\nhttp stream plain\n"), serverOutput.constData());
        QVERIFY2(waitForGrab("unsecured",
                             [](const QImage& image) {
                                 int button = 0;
                                 for (int x = 1170; x < 1325; ++x) {
                                     button +=
                                         sameColour(image.pixel(x, BAR_TOP + 22), BAR, 3) ? 0 : 1;
                                 }
                                 return !popupShown(image) && button < 20 && cloudsShown(image);
                             }),
                 "the client did not go back to plain clouds in monitor mode");
    }
};

} // namespace security_e2e_test

#define main tavrix_qtest_SecurityE2eTest
QTEST_GUILESS_MAIN(security_e2e_test::SecurityE2eTest)
#undef main
#include "SecurityE2eTest.moc"
