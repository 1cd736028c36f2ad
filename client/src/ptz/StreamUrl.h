#pragma once

#include <QString>
#include <QVariant>

namespace camera_data_model {

// Puts a camera's address and credentials into a video stream URL template
// ("%ip", "%user", "%pwd"). Only an "rtsp://" template longer than 12
// characters gets credentials, and only when both user and password are
// given; otherwise the template comes back unchanged, placeholders included.
// A template without credentials of its own gets "rtsp://%user:%pwd@" in
// front. The user and the password go in percent-encoded, so that "@", ":",
// "/" or "#" in a password cannot move the host; an IPv6 address goes in
// square brackets.
QString composeStreamUrl(const QString& ip, const QString& streamTemplate, const QString& user,
                         const QString& pwd);

// Replaces "%ip" by the address (in brackets when it is IPv6), "%user" and
// "%pwd" by the percent-encoded user and password.
QString fillPlaceholders(const QString& ip, const QString& url, const QString& user,
                         const QString& pwd);

// The first text of a URL value: a text, or a list of texts of which the
// first counts; empty for anything else.
QString firstUrlText(const QVariant& value);

// The URL with the password of its user information replaced by "***", for
// log lines. The password may be unescaped (a camera's own URL is used as
// configured), so the user information runs to the last "@" in the text.
QString redactedUrl(const QString& url);

} // namespace camera_data_model
