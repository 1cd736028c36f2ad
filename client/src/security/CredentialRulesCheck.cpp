/*
 * Hands typed text straight to checkUserName and checkPassword, which the credential commands also
 * use, so form and command accept the same input.
 */
#include "security/CredentialRulesCheck.h"

#include "security/CredentialRules.h"

namespace korvanta::tavrix::http_client {

bool CredentialRulesCheck::userNameMeetsRules(const QString& userName) const
{
    return checkUserName(userName);
}

bool CredentialRulesCheck::passwordMeetsRules(const QString& password,
                                              const QString& userName) const
{
    return checkPassword(password, userName);
}

} // namespace korvanta::tavrix::http_client
