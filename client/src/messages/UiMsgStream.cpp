/*
 * Gathers title and text in one buffer, then splits, posts and logs them on destruction. title()
 * has to be called before text(), because it attaches the buffer that the stream writes to.
 */
#include "messages/UiMsgStream.h"

#include "messages/UiMsgBoard.h"

#include <logging_manager/LoggedComponent.h>

namespace korvanta::tavrix::messaging {

UiMsgStream::UiMsgStream(LoggedComponent* owner, int level, bool forceDisplay)
    : owner_(owner), msg_(level)
{
    msg_.setForceDisplay(forceDisplay);
}

QTextStream& UiMsgStream::title()
{
    buffer_.clear();
    stream_.setString(&buffer_, QIODevice::ReadWrite);
    return stream_;
}

QTextStream& UiMsgStream::text()
{
    stream_ << "\n";
    return stream_;
}

UiMsgStream::~UiMsgStream()
{
    stream_.flush();
    // The split is at the first line break: title "A\nB" with text "C" gives title "A" and text
    // "B\nC".
    msg_.setTitle(stream_.readLine());
    msg_.setMessage(stream_.readAll());

    if (UiMsgBoard* board = UiMsgBoard::instance()) {
        Q_EMIT board->newMessage(msg_);
    }

    if (owner_) {
        const QByteArray text = msg_.message().toUtf8();
        // Messages of other levels are posted but not logged.
        switch (msg_.level()) {
        case 0: owner_->getLogger().infoStream() << text.constData(); break;
        case 1: owner_->getLogger().warnStream() << text.constData(); break;
        case 2: owner_->getLogger().errorStream() << text.constData(); break;
        default: break;
        }
    }
}

} // namespace korvanta::tavrix::messaging
