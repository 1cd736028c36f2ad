/*
 * Decides whether a new user name or password is acceptable. Both checks go through
 * CredentialRules::check, which counts byte classes in one pass, compares them with the limits and
 * looks for the excluded text last. User names first pass a character filter of their own.
 */
#include "security/CredentialRules.h"

#include <QByteArray>

#include <algorithm>

namespace korvanta::tavrix::http_client {

namespace {

bool isWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// An empty part is found in any non-empty text, so check tests for empty excluded text before
// calling this. Letters outside ASCII must match exactly.
bool containsIgnoringCase(const QByteArray& text, const QByteArray& part)
{
    const auto equal = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), equal) != text.end();
}

} // namespace

CredentialRules CredentialRules::userNameRules() { return CredentialRules{6, 0, 0, 0, 0, false}; }

CredentialRules CredentialRules::passwordRules() { return CredentialRules{8, 1, 1, 1, 1, false}; }

// With the password rules, "Zone-7ab" passes: eight bytes, one uppercase, five lowercase, one
// digit and one special. With "ZONE" as excluded text it fails.
bool CredentialRules::check(const QString& text, const QString& excluded) const
{
    const QByteArray bytes = text.toUtf8();
    int upper = 0;
    int lower = 0;
    int digits = 0;
    int special = 0;
    bool whiteSpace = false;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 'A' && c <= 'Z')
            ++upper;
        else if (c >= 'a' && c <= 'z')
            ++lower;
        else if (c >= '0' && c <= '9')
            ++digits;
        else if (isWhiteSpace(c))
            whiteSpace = true;
        else
            ++special;
    }
    const bool passes = (whiteSpaceAllowed || !whiteSpace) && bytes.size() >= minLength &&
                        upper >= minUppercase && lower >= minLowercase && digits >= minDigits &&
                        special >= minSpecial;
    if (!passes)
        return false;
    return excluded.isEmpty() || !containsIgnoringCase(bytes, excluded.toUtf8());
}

bool checkUserName(const QString& userName)
{
    const QByteArray bytes = userName.toUtf8();
    const bool printableAscii = std::all_of(bytes.begin(), bytes.end(), [](char byte) {
        const auto c = static_cast<unsigned char>(byte);
        // The colon lies inside the printable range, so it needs its own test. A space gets
        // through here but is turned down by the white-space rule in check, and an empty name by
        // the minimum length.
        return c >= 0x20 && c < 0x7f && c != ':';
    });
    return printableAscii && CredentialRules::userNameRules().check(userName, QString());
}

bool checkPassword(const QString& password, const QString& userName)
{
    return CredentialRules::passwordRules().check(password, userName);
}

} // namespace korvanta::tavrix::http_client
