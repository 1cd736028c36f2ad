#pragma once

#include "tavrix_client/TavrixServerMsg.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace korvanta::tavrix::messaging {

// One message for the operator: a one-line title, the text behind it, its
// level (0 information, 1 warning, 2 error) and when it was made.
class UiMsg
{
public:
    // Empty title and text, stamped now. Level 0 is what the meta-type
    // system uses when it default-constructs a message.
    explicit UiMsg(int level = 0);
    UiMsg(const QString& title, const QString& message, int level, const QDateTime& timestamp);
    // The server message is shared with the copy, not duplicated.
    UiMsg(const UiMsg& other) = default;
    UiMsg& operator=(const UiMsg& other) = default;
    virtual ~UiMsg();

    bool forceDisplay() const { return forceDisplay_; }
    const QString& title() const { return title_; }
    const QString& message() const { return message_; }
    int level() const { return level_; }
    const QDateTime& timestamp() const { return timestamp_; }
    const TavrixServerMsgPtr& serverMessage() const { return serverMessage_; }

    void setForceDisplay(bool forceDisplay) { forceDisplay_ = forceDisplay; }
    void setTitle(const QString& title) { title_ = title; }
    void setMessage(const QString& message) { message_ = message; }
    void setLevel(int level) { level_ = level; }
    void setTimestamp(const QDateTime& timestamp) { timestamp_ = timestamp; }
    void setServerMessage(const TavrixServerMsgPtr& serverMessage)
    {
        serverMessage_ = serverMessage;
    }

private:
    bool forceDisplay_ = false;
    QString title_;
    QString message_;
    int level_ = 0;
    QDateTime timestamp_;
    TavrixServerMsgPtr serverMessage_;
};

} // namespace korvanta::tavrix::messaging

Q_DECLARE_METATYPE(korvanta::tavrix::messaging::UiMsg)
