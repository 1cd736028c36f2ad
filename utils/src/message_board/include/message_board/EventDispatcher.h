#pragma once

#include <any>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korvanta {
namespace messaging {

// Per key: at most one stored value (a producer evaluated on demand), at most
// one subscriber and a count of outstanding subscriptions.
//
// One key carries one value type. The tables record it with every entry, so a
// reader, publisher or subscriber that names another type gets
// std::bad_any_cast instead of reinterpreting foreign memory.
//
// The lock is not recursive. It is held while producers run and while a new
// subscriber receives the stored value from connect(); such code must not use
// the dispatcher. Subscribers called from dispatch() run after the lock is
// released and may use it.
class EventDispatcher
{
public:
    template <typename T>
    using Producer = std::function<T()>;
    template <typename T>
    using Callback = std::function<void(const T&)>;

    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Hands the stored value (if any) to the callback at once, then makes the
    // callback the key's subscriber; consume drops the stored value after
    // handing it over.
    template <typename T>
    void connect(const std::string& key, const Callback<T>& callback, bool consume)
    {
        std::lock_guard<std::mutex> lock(lock_);
        checkSubscriberType<T>(key);
        const auto stored = producers_.find(key);
        if (stored != producers_.end()) {
            const auto& producer = std::any_cast<const Producer<T>&>(stored->second);
            if (producer) {
                callback(producer());
                if (consume) {
                    producers_.erase(stored);
                }
            }
        }
        subscribers_[key] = callback;
        ++counts_[key];
    }

    // Stores the producer as the key's value and hands its value to the
    // subscriber, outside the lock.
    template <typename T>
    void dispatch(const std::string& key, const Producer<T>& producer)
    {
        Callback<T> subscriber;
        std::unique_lock<std::mutex> lock(lock_);
        checkSubscriberType<T>(key);
        checkProducerType<T>(key);
        producers_[key] = producer;
        const T value = producer();
        if (!copySubscriber(key, subscriber)) {
            return;
        }
        lock.unlock();
        subscriber(value);
    }

    // Hands the value to the subscriber without storing it.
    template <typename T>
    void dispatch(const std::string& key, const T& value)
    {
        Callback<T> subscriber;
        std::unique_lock<std::mutex> lock(lock_);
        if (!copySubscriber(key, subscriber)) {
            return;
        }
        lock.unlock();
        subscriber(value);
    }

    // The stored value, or the default when nothing (or an empty producer) is stored.
    template <typename T>
    T read(const std::string& key, const T& defaultValue)
    {
        std::lock_guard<std::mutex> lock(lock_);
        const auto stored = producers_.find(key);
        if (stored != producers_.end()) {
            const auto& producer = std::any_cast<const Producer<T>&>(stored->second);
            if (producer) {
                return producer();
            }
        }
        return defaultValue;
    }

    // Ends one subscription; the key (stored value included) goes when its
    // count reaches zero, or at once when forced.
    void disconnect(const std::string& key, bool force);

    // Removes every key whose text begins with the group's text.
    void disconnectAll(const std::string& group);

private:
    template <typename Table>
    static void eraseGroup(Table& table, const std::string& group)
    {
        for (auto it = table.begin(); it != table.end();) {
            if (it->first.compare(0, group.size(), group) == 0) {
                it = table.erase(it);
            } else {
                ++it;
            }
        }
    }

    template <typename T>
    bool copySubscriber(const std::string& key, Callback<T>& subscriber) const
    {
        const auto found = subscribers_.find(key);
        if (found == subscribers_.end()) {
            return false;
        }
        subscriber = std::any_cast<const Callback<T>&>(found->second);
        return true;
    }

    template <typename T>
    void checkSubscriberType(const std::string& key) const
    {
        const auto found = subscribers_.find(key);
        if (found != subscribers_.end()) {
            (void)std::any_cast<const Callback<T>&>(found->second);
        }
    }

    template <typename T>
    void checkProducerType(const std::string& key) const
    {
        const auto found = producers_.find(key);
        if (found != producers_.end()) {
            (void)std::any_cast<const Producer<T>&>(found->second);
        }
    }

    std::mutex lock_;
    std::unordered_map<std::string, std::any> producers_;
    std::unordered_map<std::string, std::any> subscribers_;
    std::unordered_map<std::string, unsigned int> counts_;
};

} // namespace messaging
} // namespace korvanta
