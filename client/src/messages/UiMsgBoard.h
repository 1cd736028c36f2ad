#pragma once

#include "messages/UiMsg.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

namespace korvanta::tavrix::messaging {

// A native listener of a key sent from QML through the board.
struct UiMsgSubscriber
{
    QObject* owner = nullptr; // only used to find the record again
    std::function<void(const QVariant&)> callback;
};

// The one UI message board of the process. It carries the operator messages
// to the status bar (newMessage), keyed notifications from QML to native
// subscribers (sendMessage) and a map of values shared between QML screens.
//
// The board takes no lock: everything but newMessage belongs to the GUI thread.
class UiMsgBoard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap globalMap READ globalMap NOTIFY globalMapChanged)

public:
    // The board built last becomes the process-wide board (see instance()).
    explicit UiMsgBoard(QObject* parent = nullptr);
    ~UiMsgBoard() override;

    // The process-wide board, or null before one was built.
    static UiMsgBoard* instance();

    QVariantMap globalMap() const { return globalMap_; }
    Q_INVOKABLE void setGlobalMapData(const QString& key, const QVariant& data);

    void subscribe(const QString& key, QObject* owner,
                   std::function<void(const QVariant&)> callback);
    // Removes only the earliest subscription of the owner under the key.
    void unsubscribe(const QString& key, QObject* owner);

public Q_SLOTS:
    void dispatchMessage(const QString& key, const QVariant& value);

Q_SIGNALS:
    void newMessage(UiMsg msg);
    void sendMessage(QString message, QVariant value);
    void globalMapChanged(QString key);

private:
    std::map<QString, std::vector<UiMsgSubscriber>> subscribers_;
    QVariantMap globalMap_;
};

} // namespace korvanta::tavrix::messaging
