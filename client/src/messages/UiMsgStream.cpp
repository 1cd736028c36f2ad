#include "messages/UiMsgStream.h"

#include "messages/UiMsgBoard.h"

#include <logging_manager/LoggedComponent.h>

namespace korvanta::tavrix::messaging {

UiMsgStream::UiMsgStream(LoggedComponent* owner, int level, bool forceDisplay)
    : owner(owner)
    , msg(level)
{
    msg.setForceDisplay(forceDisplay);
}

QTextStream& UiMsgStream::title()
{
    buffer.clear();
    stream.setString(&buffer, QIODevice::ReadWrite);
    return stream;
}

QTextStream& UiMsgStream::text()
{
    stream << "\n";
    return stream;
}

UiMsgStream::~UiMsgStream()
{
    stream.flush();
    msg.setTitle(stream.readLine());
    msg.setMessage(stream.readAll());

    if (UiMsgBoard* board = UiMsgBoard::instance()) {
        Q_EMIT board->newMessage(msg);
    }

    if (owner) {
        const QByteArray text = msg.message().toUtf8();
        switch (msg.level()) {
        case 0:
            owner->getLogger().infoStream() << text.constData();
            break;
        case 1:
            owner->getLogger().warnStream() << text.constData();
            break;
        case 2:
            owner->getLogger().errorStream() << text.constData();
            break;
        default:
            break;
        }
    }
}

} // namespace korvanta::tavrix::messaging
