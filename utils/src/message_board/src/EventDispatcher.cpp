/*
 * Removes keys from the producer, subscriber and count maps under one lock, so that no other
 * holder of the lock finds a key half removed.
 */
#include "message_board/EventDispatcher.h"

namespace korvanta {
namespace messaging {

void EventDispatcher::disconnect(const std::string& key, bool force)
{
    std::lock_guard<std::mutex> lock(lock_);
    const auto count = counts_.find(key);
    if (!force) {
        if (count == counts_.end()) {
            return;
        }
        // With a count of 2 the first call leaves 1 and returns; the second goes on to erase the
        // key.
        if (count->second > 1) {
            --count->second;
            return;
        }
    }
    producers_.erase(key);
    subscribers_.erase(key);
    counts_.erase(key);
}

void EventDispatcher::disconnectAll(const std::string& group)
{
    std::lock_guard<std::mutex> lock(lock_);
    eraseGroup(producers_, group);
    eraseGroup(subscribers_, group);
    eraseGroup(counts_, group);
}

} // namespace messaging
} // namespace korvanta
