/*
 * Stands in for the login state: the UUID, user name and secured flag are fixed at construction,
 * while expired-user reports gather in a list that the test drains afterwards.
 */
#pragma once

#include "tavrix_client/UserSession.h"

#include <QString>
#include <QStringList>

#include <mutex>

// A login state that tests set directly; records the expired-user reports.
class FakeUserSession : public korvanta::tavrix::UserSession
{
public:
    FakeUserSession(QString uuid, QString user, bool isSecured)
        : uuid(std::move(uuid)), user(std::move(user)), isSecured(isSecured)
    {
    }

    QString clientUuid() const override { return uuid; }
    QString currentUserName() const override { return user; }
    bool secured() const override { return isSecured; }
    void reportUserExpired(const QString& userName) override
    {
        std::lock_guard<std::mutex> guard(lock);
        expired.append(userName);
    }

    // Swapping under the lock empties the list as it is read, so a report is returned once and
    // none is lost between reading and clearing.
    QStringList takeExpired()
    {
        std::lock_guard<std::mutex> guard(lock);
        QStringList result;
        result.swap(expired);
        return result;
    }

private:
    const QString uuid;
    const QString user;
    const bool isSecured;
    std::mutex lock;
    QStringList expired;
};
