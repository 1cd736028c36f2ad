// The login popup and the server pop-up of the bottom bar as the end-to-end
// tests of a server that comes back read and drive them: the login popup
// stands 360 by 420 in the window's middle, its close button in its top
// right corner; the server pop-up opens above the server area.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

#include "SceneViewImage.h"
#include "SimSession.h"
#include "X11Session.h"

namespace e2e::view {

inline const QRect LOGIN_POPUP((WINDOW_WIDTH - 360) / 2, (WINDOW_HEIGHT - 420) / 2, 360, 420);
inline const QPoint LOGIN_CLOSE(LOGIN_POPUP.right() - 30, LOGIN_POPUP.top() + 25);
inline const QPoint SETTINGS_BUTTON(WINDOW_WIDTH - 25, BAR_TOP + 30);
// CONFIRM of the configuration mode page, below the side panel's tab strip.
inline const QPoint CONFIRM(1349, 327);
inline const QPoint SERVER_AREA(175, BAR_TOP + 30);
// The server pop-up's status page: RETRY and CANCEL side by side where its
// OK stands once connected.
inline const QPoint STATUS_CANCEL(175 + 60, 601);

// EXIT CONFIGURATION, told from the bar around it rather than from the
// bar's colour: a modal popup (the login, the status messages) dims both.
inline bool exitButtonShown(const QImage& image)
{
    const int y = BAR_TOP + 22;
    const QRgb bar = image.pixel(1150, y);
    int button = 0;
    for (int x = 1170; x < 1325; ++x) {
        button += sameColour(image.pixel(x, y), bar, 3) ? 0 : 1;
    }
    return button > 100;
}

// The settings side panel's tab strip along the top of the view, where no
// cloud reaches (dimmed by a modal popup, still far from black).
inline bool settingsPanelOpen(const QImage& image)
{
    int strip = 0;
    for (int x = PANEL_LEFT + 5; x < PANEL_LEFT + 295; ++x) {
        const QRgb pixel = image.pixel(x, BAR_HEIGHT + 4);
        strip += qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 24 ? 1 : 0;
    }
    return strip > 250;
}

// Clicks the settings button until the side panel stays open (open true)
// or closed; whether it came to that. The panel slides: a click before it
// has settled would send it back, so each click has a long wait, and a
// state counts once the grabs have shown it for a while.
inline bool togglePanel(SimSession& session, bool open)
{
    const auto settled = [&] {
        QElapsedTimer held;
        return waitFor(8000, [&] {
            if (settingsPanelOpen(session.grab()) != open) {
                held.invalidate();
                return false;
            }
            if (!held.isValid()) {
                held.start();
            }
            return held.elapsed() >= 300;
        });
    };
    return waitFor(SimSession::STEP_TIMEOUT_MS, [&] {
        if (settled()) {
            return true;
        }
        session.click(SETTINGS_BUTTON);
        return settled();
    });
}

// CONFIRM until the server hears a further request for configuration mode,
// the settings panel opened again whenever it is not open (a busy client
// may take a click late, after the next one); what went wrong, or nothing.
inline QString confirmUntilAsked(SimSession& session, const QString& step)
{
    const QByteArray request = "request SwitchToConfigMode";
    const int before = session.serverOutput.count(request);
    const bool asked = waitFor(SimSession::STEP_TIMEOUT_MS, [&] {
        if (!settingsPanelOpen(session.grab()) && !togglePanel(session, true)) {
            return false;
        }
        session.click(CONFIRM);
        return waitFor(
            1000,
            [&] {
                session.server->waitForReadyRead(10);
                session.serverOutput += session.server->readAllStandardOutput();
                return session.serverOutput.count(request) > before;
            },
            50);
    });
    if (asked) {
        return {};
    }
    session.waitForGrab(step, [](const QImage&) { return false; });
    QByteArrayList told;
    for (const QByteArray& line : session.clientOutput.split('\n')) {
        if (line.contains("config mode") || line.contains("onConnectedToCommands")) {
            told << line.right(160);
        }
    }
    return QStringLiteral("CONFIRM did not ask the server; the client said:\n%1")
        .arg(QString::fromUtf8(told.mid(std::max(0, told.size() - 8)).join('\n')));
}

// The popup's white along its top edge.
inline bool loginPopupShown(const QImage& image)
{
    int white = 0;
    for (int x = LOGIN_POPUP.left() + 20; x < LOGIN_POPUP.right() - 20; x += 4) {
        white += sameColour(image.pixel(x, LOGIN_POPUP.top() + 8), qRgb(255, 255, 255), 8) ? 1 : 0;
    }
    return white > 60;
}

// The vertical centres of the popup's text fields, found by their grey top
// and bottom borders.
inline std::vector<int> loginFields(const QImage& image)
{
    std::vector<int> borders;
    for (int y = LOGIN_POPUP.top() + 40; y < LOGIN_POPUP.bottom(); ++y) {
        bool line = true;
        for (int x = LOGIN_POPUP.left() + 200; x < LOGIN_POPUP.left() + 240 && line; ++x) {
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

// Both lidars of the "view" site show their clouds, each in its own colour.
inline bool viewCloudsShown(const QImage& image)
{
    return cloudColour(image, site::SENSORS[0]) != 0 && cloudColour(image, site::SENSORS[1]) != 0;
}

// Types user and password into the open popup and presses Return; what went
// wrong, or nothing.
inline QString signIn(SimSession& session, const QString& step, const QString& user,
                      const QString& password)
{
    std::vector<int> fields;
    if (!session.waitForGrab(step + "_fields", [&](const QImage& image) {
            fields = loginFields(image);
            return fields.size() == 2;
        })) {
        return QStringLiteral("the popup shows no user name and password fields");
    }
    const int x0 = LOGIN_POPUP.left() + 120;
    if (!session.x.retype(session.window, QPoint(x0, fields[0]), user) ||
        !session.x.retype(session.window, QPoint(x0, fields[1]), password)) {
        return QStringLiteral("the fields took no input");
    }
    session.x.key(XK_Return);
    return {};
}

} // namespace e2e::view
