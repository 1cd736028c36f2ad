#pragma once

#include "stream/Reader.h"

#include <QElapsedTimer>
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
// An owner that wants the stream for as long as the reader lives turns on
// retrying: then a connection that is refused, lost at either end or not
// reconnected after a close is tried again, after RETRY_FIRST_MS and then
// twice as long each time up to RETRY_MAX_MS, until it stands.
//
// Lives on one thread (the data thread); every call and signal runs there.
class TcpReader : public Reader
{
    Q_OBJECT

public:
    // Bytes the socket buffers before it stops reading from the network, so a
    // stalled consumer slows the server down instead of growing memory.
    static constexpr qint64 READ_BUFFER_BYTES = 20 * 1024 * 1024;
    static constexpr int RETRY_FIRST_MS = 100;
    static constexpr int RETRY_MAX_MS = 1000;

    explicit TcpReader(QObject* parent = nullptr);

    void connect(const QString& addr, unsigned short port, bool force) override;
    void abort() override;
    // Off at construction; set before the reader's thread runs it.
    void setRetrying(bool on) { retrying_ = on; }

public Q_SLOTS:
    void onSocketError(QAbstractSocket::SocketError error);

protected:
    QTcpSocket* socket_ = nullptr;
    int lastError_ = -1;
    QString address_;
    unsigned short port_ = 0;
    // Since the last unforced connect, invalid before the first.
    QElapsedTimer lastUnforced_;
    int reconnectIntervalMs_ = 100;

    // The delay of the retry now waiting, or -1 when none waits.
    int pendingRetryMs() const { return retryTimer_->isActive() ? retryTimer_->interval() : -1; }

private:
    void retryUnlessStanding();

    QTimer* retryTimer_;
    bool retrying_ = false;
    int retryDelayMs_ = RETRY_FIRST_MS;
};

} // namespace tavrix_client_stream
