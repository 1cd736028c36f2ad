// The login popup and the server pop-up of the bottom bar as the end-to-end
// tests read and drive them: the login popup is 360 wide in the window's
// middle, as high as the face it shows, filled in the theme's popup colour
// inside a one-pixel border, its close button in its top right corner; the
// server pop-up opens above the server area.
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

namespace e2e {
namespace login {

inline constexpr int WIDTH = 360;
inline constexpr QRgb FILL = qRgb(0x22, 0x40, 0x51);

// The popup's rectangle, found as the longest run of its fill down its left
// padding; empty when no popup shows.
inline QRect popupIn(const QImage& image)
{
    const int left = (view::WINDOW_WIDTH - WIDTH) / 2;
    int bestTop = 0;
    int bestLength = 0;
    int top = -1;
    for (int y = 0; y <= image.height(); ++y) {
        const bool fill = y < image.height() && sameColour(image.pixel(left + 6, y), FILL, 3);
        if (fill && top < 0) {
            top = y;
        } else if (!fill && top >= 0) {
            if (y - top > bestLength) {
                bestTop = top;
                bestLength = y - top;
            }
            top = -1;
        }
    }
    return bestLength < 150 ? QRect() : QRect(left, bestTop - 1, WIDTH, bestLength + 2);
}

// The centres of the sign-in face's user name and password fields.
inline QPoint userField(const QRect& popup) { return popup.topLeft() + QPoint(150, 109); }
inline QPoint passwordField(const QRect& popup) { return popup.topLeft() + QPoint(150, 178); }

} // namespace login
} // namespace e2e

namespace e2e::view {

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
    if (image.size() != QSize(WINDOW_WIDTH, WINDOW_HEIGHT)) {
        return false; // no window to grab: the client has ended
    }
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
    if (image.size() != QSize(WINDOW_WIDTH, WINDOW_HEIGHT)) {
        return false;
    }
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

// Whether the login popup shows (found by its fill).
inline bool loginPopupShown(const QImage& image) { return !login::popupIn(image).isNull(); }

// The popup's close button in its top right corner; a point off the popup
// when none shows.
inline QPoint loginClose(const QImage& image)
{
    const QRect popup = login::popupIn(image);
    return popup.isNull() ? QPoint(0, 0) : QPoint(popup.right() - 30, popup.top() + 25);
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
    QRect popup;
    if (!session.waitForGrab(step + "_fields", [&](const QImage& image) {
            popup = login::popupIn(image);
            return !popup.isNull();
        })) {
        return QStringLiteral("no login popup to type into");
    }
    if (!session.x.retype(session.window, login::userField(popup), user) ||
        !session.x.retype(session.window, login::passwordField(popup), password)) {
        return QStringLiteral("the fields took no input");
    }
    session.x.key(XK_Return);
    return {};
}

} // namespace e2e::view
