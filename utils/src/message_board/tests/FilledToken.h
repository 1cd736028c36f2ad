#pragma once

#include "message_board/CyberSecurityContract.h"

namespace korvanta::test {

// A security token whose every byte is value.
inline messaging::CyberSecurityContract::SecurityToken filledToken(unsigned char value)
{
    messaging::CyberSecurityContract::SecurityToken token;
    token.fill(value);
    return token;
}

} // namespace korvanta::test
