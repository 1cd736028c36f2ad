/*
 * Builds operator messages stamped either with the current time or the caller's timestamp; display
 * is not forced at first.
 */
#include "messages/UiMsg.h"

namespace korvanta::tavrix::messaging {

UiMsg::UiMsg(int level) : level_(level), timestamp_(QDateTime::currentDateTime()) {}

UiMsg::UiMsg(const QString& title, const QString& message, int level, const QDateTime& timestamp)
    : title_(title), message_(message), level_(level), timestamp_(timestamp)
{
}

UiMsg::~UiMsg() = default;

} // namespace korvanta::tavrix::messaging
