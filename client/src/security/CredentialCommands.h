#pragma once

#include <QString>

namespace korvanta::tavrix::http_client {

// The outcome of building a user command: the filled "Q-Auth" command text,
// or the refusal text for lastRequestFailed.
struct CredentialCommand
{
    bool accepted = false;
    QString text;
    // For "SetCredentials": the user the request is about ("userInRqst").
    QString userInRequest;
};

// "SetCredentials:%1:%2:%3" with the new password encrypted for the acting
// user (user, pwd). Checks the new name and password only when a new password
// is given: without one the command changes the other fields.
CredentialCommand setCredentialsCommand(const QString& user, const QString& pwd,
                                        const QString& newUser, const QString& newPwd,
                                        const QString& userType);

// "RenameUser:%1:%2" when the new name meets the user-name rules.
CredentialCommand renameUserCommand(const QString& oldUser, const QString& newUser);

} // namespace korvanta::tavrix::http_client
