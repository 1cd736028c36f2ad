// The "Server" tab's page as the end-to-end tests read it in a grab: its
// collapsible sections' headers and the APPLY ALL at its foot.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QString>

#include <cstddef>
#include <vector>

#include "SimSession.h"
#include "X11Session.h"

namespace e2e::view {

// The page ends in an 80 high bar holding APPLY ALL (120 by 32, 12 from the
// right and the bottom).
inline const QPoint APPLY_ALL(PANEL_LEFT + 300 - 12 - 60, BAR_TOP - 12 - 16);
// Section headers, 36 high, in the header colour from the page's left edge.
inline constexpr int HEADER_HEIGHT = 36;
inline const QRgb SECTION_HEADER = qRgb(0x34, 0x55, 0x68);
inline constexpr int PAGE_PROBE_X = PANEL_LEFT + 2;

// The centres of the section headers down the page.
inline std::vector<int> headerCentres(const QImage& image)
{
    return rowCentres(image, SECTION_HEADER, HEADER_HEIGHT, PAGE_PROBE_X);
}

// Waits until a grab of session's window shows count section headers,
// keeping their centres in headers; whether it came to that.
inline bool waitForHeaders(SimSession& session, const QString& step, std::size_t count,
                           std::vector<int>& headers)
{
    return session.waitForGrab(step, [&](const QImage& image) {
        headers = headerCentres(image);
        return headers.size() == count;
    });
}

} // namespace e2e::view
