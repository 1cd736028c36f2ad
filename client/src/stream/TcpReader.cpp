#include "stream/TcpReader.h"

#include <QDebug>

#include <algorithm>

namespace tavrix_client_stream {

TcpReader::TcpReader(QObject* parent) : Reader(parent), retryTimer_(new QTimer(this))
{
    retryTimer_->setSingleShot(true);
    QObject::connect(retryTimer_, &QTimer::timeout, this, &TcpReader::retryUnlessStanding);
}

void TcpReader::connect(const QString& addr, unsigned short port, bool force)
{
    if (!force) {
        // Judged by the clock, not by a timer's state: a thread held up
        // past the interval may not have handled the timer's expiry when
        // the next request comes, and that request must not be ignored.
        if (lastUnforced_.isValid() && !lastUnforced_.hasExpired(reconnectIntervalMs_)) {
            return;
        }
        lastUnforced_.start();
    }
    if (socket_ != nullptr) {
        if (socket_->isOpen()) {
            socket_->close();
        }
        // The old socket's late events must not reach this reader.
        socket_->disconnect(this);
        socket_->deleteLater();
    }
    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(READ_BUFFER_BYTES);
    QTcpSocket* socket = socket_;
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this, &TcpReader::onSocketError);
    QObject::connect(socket, &QAbstractSocket::connected, this, &Reader::socketConnected);
    QObject::connect(socket, &QAbstractSocket::connected, this,
                     [this] { retryDelayMs_ = RETRY_FIRST_MS; });
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &Reader::socketDisconnected);
    QObject::connect(socket, &QIODevice::readyRead, this,
                     [this, socket]() { Q_EMIT bufferReceived(socket->readAll()); });
    address_ = addr;
    port_ = port;
    socket->connectToHost(addr, port, QIODevice::ReadOnly, QAbstractSocket::AnyIPProtocol);
}

void TcpReader::abort()
{
    retryTimer_->stop();
    if (socket_ != nullptr) {
        socket_->abort();
    }
}

void TcpReader::onSocketError(QAbstractSocket::SocketError error)
{
    // Any error may leave the socket unconnected, also the quiet ones (a
    // connection attempt that timed out): the retry looks at the socket
    // when it is due.
    if (retrying_ && !retryTimer_->isActive()) {
        retryTimer_->start(retryDelayMs_);
        retryDelayMs_ = std::min(retryDelayMs_ * 2, RETRY_MAX_MS);
    }
    if (error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::OperationError) {
        return;
    }
    if (socket_ != nullptr && error != lastError_) {
        lastError_ = error;
        qWarning() << socket_->errorString() << "code:" << error;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connect(address_, port_, false);
        lastError_ = -1;
    }
    Q_EMIT socketError(error);
}

void TcpReader::retryUnlessStanding()
{
    // The reconnect after a remote close may be under way or done already.
    const QAbstractSocket::SocketState state =
        socket_ != nullptr ? socket_->state() : QAbstractSocket::UnconnectedState;
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState ||
        state == QAbstractSocket::ConnectedState) {
        return;
    }
    // Forced: a retry is never lost to the debounce of requests.
    connect(address_, port_, true);
}

} // namespace tavrix_client_stream
