#pragma once

#include "message_board/EventDispatcher.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace korvanta {
namespace messaging {

// The process-wide keyed publish/subscribe board. A key is a group and a name
// joined by ":"; see EventDispatcher for what each key holds and for the
// rules on which callbacks may use the board.
class MessageBoard
{
public:
    MessageBoard(MessageBoard&&) noexcept = default;
    MessageBoard& operator=(MessageBoard&&) noexcept = default;
    MessageBoard(const MessageBoard&) = delete;
    MessageBoard& operator=(const MessageBoard&) = delete;
    ~MessageBoard();

    static MessageBoard& instance();

    // Subscribes without consuming the stored value; the callback receives
    // the stored value at once, under the board's lock.
    template <typename T>
    void subscribeToUpdate(const std::string& group, const std::string& name,
                           const std::function<void(const T&)>& callback)
    {
        dispatcher_->connect<T>(keyExpr(group, name), callback, false);
    }

    // Stores the producer as the key's value and hands its value to the subscriber.
    template <typename T>
    void updateWithLamda(const std::string& group, const std::string& name,
                         const std::function<T()>& producer)
    {
        dispatcher_->dispatch<T>(keyExpr(group, name), producer);
    }

    // Hands the value to the subscriber without storing it.
    template <typename T>
    void publish(const std::string& group, const std::string& name, T value)
    {
        dispatcher_->dispatch<T>(keyExpr(group, name), static_cast<const T&>(value));
    }

    template <typename T>
    T read(const std::string& group, const std::string& name, const T& defaultValue)
    {
        return dispatcher_->read<T>(keyExpr(group, name), defaultValue);
    }

    void unsubscribe(const std::string& group, const std::string& name, bool force);
    // Removes every key that begins with the group's text as given.
    void unsubscribeAll(const std::string& group);

    static MessageBoard instance_;

protected:
    MessageBoard();

    static std::string keyExpr(const std::string& group, const std::string& name);

private:
    std::unique_ptr<EventDispatcher> dispatcher_;
};

} // namespace messaging
} // namespace korvanta
