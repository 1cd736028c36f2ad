#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

namespace tavrix_client_stream {

// The data-stream reader as the rest of the client sees it: requests to
// connect and disconnect (queued to the reader's thread) and the socket's
// events and received bytes.
class Reader : public QObject
{
    Q_OBJECT

public:
    explicit Reader(QObject* parent = nullptr);
    ~Reader() override = default;

    // Connects to addr:port; force skips the debounce of repeated requests.
    virtual void connect(const QString& addr, unsigned short port, bool force) = 0;
    // Drops the current connection, if any.
    virtual void abort() = 0;

Q_SIGNALS:
    void connectToServer(QString addr, unsigned short port);
    void disconnectFromServer();
    void socketConnected();
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void bufferReceived(QByteArray data);
};

} // namespace tavrix_client_stream
