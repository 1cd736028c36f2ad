#pragma once

#include "ContextTestStream.h"

#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"
#include "sim_server/SimServer.h"

#include "server_message.pb.h"

#include <QtTest>

#include <atomic>

// Pushes a server message with the text `mark` and waits until the status
// message it makes has reached `board`. The pushes reach the client in the
// order they were sent, and a server message takes the longest way to the
// GUI thread (through the command thread): every push the server sent
// before it has then been taken by the server context.
inline bool pushesTaken(korvanta::tavrix::sim::SimServer& sim,
                        korvanta::tavrix::messaging::UiMsgBoard& board, const QString& mark)
{
    std::atomic<bool> shown{false};
    QObject receiver;
    QObject::connect(
        &board, &korvanta::tavrix::messaging::UiMsgBoard::newMessage, &receiver,
        [&shown, mark](const korvanta::tavrix::messaging::UiMsg& message) {
            if (message.message() == mark)
                shown = true;
        },
        Qt::DirectConnection);
    korvanta::tavrix::protobuf::ServerMessage message;
    message.mutable_general_msg();
    message.set_content(mark.toStdString());
    sim.pushServerMessage(message);
    return QTest::qWaitFor([&] { return shown.load(); }, WAIT_MS);
}
