/*
 * Ties a group of board keys to an object's lifetime; the board is not owned and must outlive a
 * contract that unsubscribes on destruction.
 */
#include "message_board/Contract.h"

#include "message_board/MessageBoard.h"

#include <utility>

namespace korvanta {
namespace messaging {

Contract::Contract(MessageBoard* board, std::string group, bool unsubscribeOnDestroy)
    : board(board), group(std::move(group)), unsubscribeOnDestroy(unsubscribeOnDestroy)
{
}

Contract::~Contract()
{
    if (unsubscribeOnDestroy && board != nullptr) {
        board->unsubscribeAll(group);
    }
}

} // namespace messaging
} // namespace korvanta
