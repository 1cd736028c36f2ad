/*
 * Gives the message pointer its run-time name in Qt's type system, without the namespace.
 */
#include "tavrix_client/TavrixServerMsg.h"

namespace korvanta::tavrix {

void registerTavrixServerMsgMetaType()
{
    qRegisterMetaType<TavrixServerMsgPtr>("TavrixServerMsgPtr");
}

} // namespace korvanta::tavrix
