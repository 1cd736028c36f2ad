/*
 * Turns user input into command text, or into a refusal the user can read. New names and passwords
 * pass the credential rules first, and only then is the password encrypted and the template
 * filled. Callers must look at accepted before sending, because text holds the message when it is
 * false.
 */
#include "security/CredentialCommands.h"

#include "security/CredentialRules.h"
#include "security/HttpCommands.h"
#include "security/HttpCredentialCipher.h"

#include <stdexcept>

namespace korvanta::tavrix::http_client {

namespace http = tavrix_ui::constants::http;

namespace {

CredentialCommand refusal(const char* format, const QString& reason)
{
    return CredentialCommand{false, QString(format).arg(reason), QString()};
}

constexpr const char* CANNOT_SET = "Cannot set credentials: \n%1";

} // namespace

CredentialCommand setCredentialsCommand(const QString& user, const QString& pwd,
                                        const QString& newUser, const QString& newPwd,
                                        const QString& userType)
{
    // An empty newPwd skips all three checks, and the command then carries an empty password
    // field.
    if (!newPwd.isEmpty()) {
        if (newUser.isEmpty())
            return refusal(CANNOT_SET, QStringLiteral("The request must set\nnew credentials"));
        if (!checkUserName(newUser))
            return refusal(CANNOT_SET, QStringLiteral("due to user name not following the rule"));
        if (!checkPassword(newPwd, newUser))
            return refusal(CANNOT_SET,
                           QStringLiteral("due to user password not following the rule"));
    }
    // Encryption can throw; each exception is turned into a refusal here, so none reaches the
    // caller.
    try {
        const QString encrypted =
            newPwd.isEmpty() ? QString() : encryptCredential(user, pwd, newPwd);
        // The three-argument arg fills all places in one pass, so a "%2" typed in a user name is
        // not taken for a place marker.
        return CredentialCommand{
            true, QString(http::SET_CREDENTIALS).arg(newUser, encrypted, userType), newUser};
    } catch (const std::runtime_error& error) {
        return refusal(CANNOT_SET, QString::fromUtf8(error.what()));
    } catch (...) {
        return refusal(CANNOT_SET, QStringLiteral("unknown exception"));
    }
}

// Only the new name is checked; oldUser goes into the command as given.
CredentialCommand renameUserCommand(const QString& oldUser, const QString& newUser)
{
    if (!checkUserName(newUser))
        return refusal("Cannot rename user: \n%1",
                       QStringLiteral("due to user name not following the rule"));
    return CredentialCommand{true, QString(http::RENAME_USER).arg(oldUser, newUser), QString()};
}

} // namespace korvanta::tavrix::http_client
