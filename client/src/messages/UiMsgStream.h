#pragma once

#include "messages/UiMsg.h"

#include <QString>
#include <QTextStream>

class LoggedComponent;

namespace korvanta::tavrix::messaging {

// Builds a message for the operator on the caller's stack:
//
//   UiMsgStream msg(this, 2, false);
//   msg.title() << "Playback Pause Error";
//   msg.text() << errorText;
//
// When it goes out of scope it posts the message on the UI message board and
// writes the text (not the title) to the owner's logger.
class UiMsgStream
{
public:
    // owner may be null: the message is then posted but not logged.
    UiMsgStream(LoggedComponent* owner, int level, bool forceDisplay);
    ~UiMsgStream();

    UiMsgStream(const UiMsgStream&) = delete;
    UiMsgStream& operator=(const UiMsgStream&) = delete;

    // Starts over; the first line written is the title.
    QTextStream& title();
    // Ends the title; everything written afterwards is the text.
    QTextStream& text();

private:
    LoggedComponent* owner_;
    QString buffer_;
    QTextStream stream_;
    UiMsg msg_;
};

} // namespace korvanta::tavrix::messaging
