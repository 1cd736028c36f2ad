#pragma once

#include "stream/Reader.h"

#include <QTcpSocket>
#include <QTimer>

namespace tavrix_client_stream {

// Holds the TCP connection of the data stream and emits everything one
// readyRead delivers as one bufferReceived. When the server closes the
// connection it reconnects to the same endpoint; other errors are reported
// (one Qt warning per change of error code) and left to the owner. Requests
// that come within reconnectIntervalMs_ of the previous unforced one are
// ignored, the automatic reconnect included.
//
// Lives on one thread (the data thread); every call and signal runs there.
class TcpReader : public Reader
{
    Q_OBJECT

public:
    // Bytes the socket buffers before it stops reading from the network, so a
    // stalled consumer slows the server down instead of growing memory.
    static constexpr qint64 READ_BUFFER_BYTES = 20 * 1024 * 1024;

    explicit TcpReader(QObject* parent = nullptr);

    void connect(const QString& addr, unsigned short port, bool force) override;
    void abort() override;

public Q_SLOTS:
    void onSocketError(QAbstractSocket::SocketError error);

protected:
    QTcpSocket* socket_ = nullptr;
    int lastError_ = -1;
    QString address_;
    unsigned short port_ = 0;
    QTimer* reconnectTimer_;
    int reconnectIntervalMs_ = 100;
};

} // namespace tavrix_client_stream
