#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

namespace korvanta::tavrix {

// A message of the perception server as the UI shows it. Producers share it
// by pointer with the UI messages made from it.
struct TavrixServerMsg
{
    // Server message category: 1 general, 2 authentication, 3 configuration,
    // 5 play, 6 state, 7 streaming.
    int category = 1;
    // State number within the category.
    int categoryState = 0;
    // 0 information, 1 warning, anything else error.
    int level = 0;
    // Shown by the status bar when not 0.
    int code = 0;
    QString title;
    QString content;
    // The name of the server that sent it, as the operator gave it; empty
    // when not known.
    QString server;
};

using TavrixServerMsgPtr = std::shared_ptr<TavrixServerMsg>;

// Registers "TavrixServerMsgPtr" so the pointer can travel through queued
// connections. Safe to call more than once.
void registerTavrixServerMsgMetaType();

} // namespace korvanta::tavrix

Q_DECLARE_METATYPE(korvanta::tavrix::TavrixServerMsgPtr)
