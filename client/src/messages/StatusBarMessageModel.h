#pragma once

#include "messages/UiMsg.h"
#include "tavrix_client/TavrixServerMsg.h"

#include <logging_manager/LoggedComponent.h>

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The messages posted for the operator, as the status bar lists them: the
// newest last, filtered by a minimum level kept in the client's settings, at
// most MAX_MESSAGES of them. A message with the title and text of the one
// before it is dropped.
//
// Everything runs in the GUI thread; messages posted elsewhere arrive queued.
class StatusBarMessageModel : public QAbstractListModel, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(int messageLevel READ messageLevel WRITE setMessageLevel NOTIFY messageLevelChanged)

public:
    enum MessageLevel { MIN = 0, INFO = 0, WARN = 1, ERR = 2, MAX = 2 };
    Q_ENUM(MessageLevel)

    enum ServerMessageCategory {
        GENERAL = 1,
        AUTH = 2,
        CONFIGURE = 3,
        PLAY = 5,
        STATE = 6,
        STREAMING = 7
    };
    Q_ENUM(ServerMessageCategory)

    enum Roles {
        TitleRole = Qt::UserRole + 1,
        MessageRole,
        LevelRole,
        TimestampRole,
        CategoryRole,
        CategoryStateRole
    };

    static constexpr int MAX_MESSAGES = 1024;

    // Created on first use, in the GUI thread, after the UI message board.
    static StatusBarMessageModel* getInstance();

    // Needs the UI message board. Use getInstance(); a separate model is for tests.
    explicit StatusBarMessageModel(QObject* parent = nullptr);
    ~StatusBarMessageModel() override;

    int messageLevel() const { return messageLevel_; }
    void setMessageLevel(int level);

    Q_INVOKABLE void addMessage(const korvanta::tavrix::messaging::UiMsg& message);
    Q_INVOKABLE void removeMessage(int row);
    // Replaces the file's content with the line of one shown row.
    Q_INVOKABLE void saveMessage(const QString& file_path, int row);
    // Replaces the file's content with the lines of all shown rows; ".txt" is
    // added to a path without any ".".
    Q_INVOKABLE void saveAllMessages(const QString& file_path);
    Q_INVOKABLE void clearMessages();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    // Posts a server message as a UI message (through the board, so it is
    // also logged).
    void formatServerMessage(korvanta::tavrix::TavrixServerMsgPtr message);

Q_SIGNALS:
    // idx is the last shown row, which is an older message when the filter
    // hides the new one.
    void messageAdded(int level, int idx, bool forceDisplay);
    void messageLevelChanged(int level);

private:
    using UiMsg = korvanta::tavrix::messaging::UiMsg;

    void appendShown(const UiMsg& message);
    // Writes the lines of the shown rows [first, last] over the file's content.
    void writeMessages(const QString& path, int first, int last);

    int messageLevel_ = 0;
    QList<UiMsg> shownMessages_;
    QList<UiMsg> allMessages_;
};
