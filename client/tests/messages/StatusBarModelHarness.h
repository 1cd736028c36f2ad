#pragma once

// Shared set-up of the status bar model tests: the client started in a user
// data folder of their own, and a model checked against Qt's model contract.

#include "ClientTestEnvironment.h"

#include "messages/StatusBarMessageModel.h"
#include "messages/UiMsgBoard.h"
#include "settings/TavrixVisualizerSettings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QtTest>

#include <memory>

using korvanta::TavrixVisualizerSettings;
using korvanta::tavrix::TavrixServerMsg;
using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;

inline const QDateTime STAMP(QDate(2024, 3, 5), QTime(14, 7, 9));

inline UiMsg message(const QString& title, const QString& text, int level = 0)
{
    return UiMsg(title, text, level, STAMP);
}

inline QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Whether the file now holds content.
[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

inline QSettings& clientSettings() { return TavrixVisualizerSettings::getInstance()->settings(); }

class StatusBarModelHarness
{
protected:
    std::unique_ptr<ClientTestEnvironment> client;
    QDir userFolder;
    std::unique_ptr<StatusBarMessageModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Before any model: the client settings live in the test's folder.
    void setUpProcess()
    {
        client = std::make_unique<ClientTestEnvironment>();
        QVERIFY(client->isValid());
        userFolder = QDir(client->userFolder());
    }

    // A fresh model, checked against Qt's model contract for its whole life.
    StatusBarMessageModel& freshModel()
    {
        tester.reset();
        model = std::make_unique<StatusBarMessageModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        return *model;
    }

    void setUpModel()
    {
        clientSettings().remove("Misc/StatusLogLevel");
        freshModel();
    }

    void tearDownModel()
    {
        tester.reset();
        model.reset();
    }

    QStringList titles() const
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row) {
            result << model->data(model->index(row), StatusBarMessageModel::TitleRole).toString();
        }
        return result;
    }
};
