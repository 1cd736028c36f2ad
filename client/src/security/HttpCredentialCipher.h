#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace korvanta::tavrix::http_client {

// The cipher of the credential fields that travel to and from the server's
// security endpoint: the new password of "SetCredentials", the settings of
// "EditGlobalSettings", and the "Q-UserList" and "Q-GlobalSettings" replies.
// AES-128-CBC keyed with the MD5 of the acting user's name, with the MD5 of
// the acting password as IV, so only that user can read the fields; the key
// and IV are computed afresh each time and kept nowhere. The fixed IV per
// user is the server's format, not a choice of ours.
//
// Every function is safe from any thread.

// The MD5 digest of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
QString md5Hex(const QString& text);

// The plaintext's UTF-8 bytes encrypted as lowercase hexadecimal text; empty
// when the cipher fails.
QString encryptCredential(const QString& user, const QString& password, const QString& plaintext);

// The plaintext up to its first NUL; empty when the text does not decrypt
// (wrong key, bad padding, odd length, no hexadecimal digits).
QString decryptCredential(const QString& user, const QString& password, const QByteArray& hexText);

// The member `member` of the JSON object that the header value decrypts to,
// with the request's "thisUser" and "thisPwd" as the acting user. A member
// holding an object becomes a nested QVariantMap; any failure (wrong key, no
// JSON, a member that is no object) gives an empty map. The header value is
// read up to its first NUL.
QVariantMap decryptReplyMap(const QVariantMap& request, const QString& member,
                            const QByteArray& headerValue);

} // namespace korvanta::tavrix::http_client
