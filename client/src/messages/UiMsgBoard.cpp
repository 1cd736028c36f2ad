#include "messages/UiMsgBoard.h"

#include <atomic>

namespace korvanta::tavrix::messaging {

namespace {
// Read from every thread that ends a UiMsgStream.
std::atomic<UiMsgBoard*> processBoard{nullptr};
} // namespace

UiMsgBoard::UiMsgBoard(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<UiMsg>("UiMsg");
    processBoard.store(this);
    connect(this, &UiMsgBoard::sendMessage, this, &UiMsgBoard::dispatchMessage,
            Qt::DirectConnection);
}

UiMsgBoard::~UiMsgBoard()
{
    // A board that is gone must not be posted to.
    UiMsgBoard* self = this;
    processBoard.compare_exchange_strong(self, nullptr);
}

UiMsgBoard* UiMsgBoard::instance() { return processBoard.load(); }

void UiMsgBoard::setGlobalMapData(const QString& key, const QVariant& data)
{
    globalMap_[key] = data.toMap();
    Q_EMIT globalMapChanged(key);
}

void UiMsgBoard::subscribe(const QString& key, QObject* owner,
                           std::function<void(const QVariant&)> callback)
{
    subscribers_[key].push_back(UiMsgSubscriber{owner, std::move(callback)});
}

void UiMsgBoard::unsubscribe(const QString& key, QObject* owner)
{
    auto& list = subscribers_[key];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->owner == owner) {
            list.erase(it);
            return;
        }
    }
}

void UiMsgBoard::dispatchMessage(const QString& key, const QVariant& value)
{
    auto& list = subscribers_[key];
    // By index: a callback may subscribe or unsubscribe while we walk.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto callback = list[i].callback;
        if (callback) {
            callback(value);
        }
    }
}

} // namespace korvanta::tavrix::messaging
