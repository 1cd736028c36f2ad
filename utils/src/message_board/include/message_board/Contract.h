#pragma once

#include <string>

namespace korvanta {
namespace messaging {

class MessageBoard;

// A named group of keys on a board, optionally removed from the board when
// the contract ends.
class Contract
{
protected:
    Contract(MessageBoard* board, std::string group, bool unsubscribeOnDestroy);
    virtual ~Contract();

    Contract(const Contract&) = delete;
    Contract& operator=(const Contract&) = delete;

    MessageBoard* board;
    std::string group;
    bool unsubscribeOnDestroy;
};

} // namespace messaging
} // namespace korvanta
