#pragma once

#include <QString>

namespace korvanta::tavrix::http_client {

// The limits a new user name or password must meet before it leaves the
// client. Counted over the bytes of the UTF-8 form: A-Z uppercase, a-z
// lowercase, 0-9 digits, the six white-space bytes in no class, every other
// byte (punctuation, and each byte of a letter outside ASCII) special.
struct CredentialRules
{
    int minLength = 0;
    int minUppercase = 0;
    int minLowercase = 0;
    int minDigits = 0;
    int minSpecial = 0;
    bool whiteSpaceAllowed = false;

    static CredentialRules userNameRules();
    static CredentialRules passwordRules();

    // Whether text meets the limits and, when excluded is not empty, does not
    // contain it (compared without regard to letter case).
    bool check(const QString& text, const QString& excluded) const;
};

// The user-name limits; besides, a name must be printable ASCII without ":",
// because the server splits its commands' fields at colons.
bool checkUserName(const QString& userName);

// The password limits, with the user name as excluded text.
bool checkPassword(const QString& password, const QString& userName);

} // namespace korvanta::tavrix::http_client
