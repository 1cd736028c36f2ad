/*
 * Defines the process-wide board and turns group and name into the joined key under which the
 * dispatcher removes entries.
 */
#include "message_board/MessageBoard.h"

namespace korvanta {
namespace messaging {

MessageBoard MessageBoard::instance_;

// The dispatcher is held by pointer, so moving a board carries its keys along and leaves the
// source without a dispatcher.
MessageBoard::MessageBoard() : dispatcher_(std::make_unique<EventDispatcher>()) {}

MessageBoard::~MessageBoard() = default;

MessageBoard& MessageBoard::instance() { return instance_; }

std::string MessageBoard::keyExpr(const std::string& group, const std::string& name)
{
    return group + ":" + name;
}

void MessageBoard::unsubscribe(const std::string& group, const std::string& name, bool force)
{
    dispatcher_->disconnect(keyExpr(group, name), force);
}

void MessageBoard::unsubscribeAll(const std::string& group) { dispatcher_->disconnectAll(group); }

} // namespace messaging
} // namespace korvanta
