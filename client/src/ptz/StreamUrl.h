#pragma once

#include <QString>
#include <QVariant>

namespace camera_data_model {

// Whether a camera's address may go into a video URL: an IPv4 or IPv6
// address (without a zone) or a host name (letters, digits and hyphens in
// dot-separated labels). Anything else could move the URL's host ("@"),
// end it early ("/", "?", "#") or carry a placeholder ("%pwd").
bool isCameraAddress(const QString& address);

// Puts a camera's address and credentials into a video stream URL template
// ("%ip", "%user", "%pwd"). Only an "rtsp://" template longer than 12
// characters gets credentials, and only when both user and password are
// given; otherwise the template comes back unchanged, placeholders included.
// A template without credentials of its own gets "rtsp://%user:%pwd@" in
// front. The user and the password go in percent-encoded, so that "@", ":",
// "/" or "#" in a password cannot move the host; an IPv6 address goes in
// square brackets. Only the template's own placeholders are filled: what
// goes in is not searched again. The caller checks the address
// (isCameraAddress).
QString composeStreamUrl(const QString& ip, const QString& streamTemplate, const QString& user,
                         const QString& pwd);

// What composeStreamUrl gives for the same arguments, with "***" wherever
// the password goes, whatever the template: the form for log lines.
QString composeStreamUrlForLog(const QString& ip, const QString& streamTemplate,
                               const QString& user, const QString& pwd);

// Replaces the url's own "%ip" by the address (in brackets when it is IPv6),
// "%user" and "%pwd" by the percent-encoded user and password.
QString fillPlaceholders(const QString& ip, const QString& url, const QString& user,
                         const QString& pwd);

// The first text of a URL value: a text, or a list of texts of which the
// first counts; empty for anything else.
QString firstUrlText(const QVariant& value);

// The URL with the password of its user information replaced by "***", for
// log lines. The password may be unescaped (a camera's own URL is used as
// configured), so the user information runs to the last "@" in the text.
QString redactedUrl(const QString& url);

// The URL as the screens show it: a password that is not empty replaced by
// mask, found as redactedUrl finds it.
QString maskedUrl(const QString& url, const QString& mask);

// The URL to send for a shown text that the operator edited: a mask left in
// the password's place stands for the password of fullUrl; anything else
// typed there is the new password.
QString unmaskedUrl(const QString& shown, const QString& fullUrl, const QString& mask);

} // namespace camera_data_model
