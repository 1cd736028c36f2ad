#include "stream/TcpReader.h"

#include <QDebug>

namespace tavrix_client_stream {

TcpReader::TcpReader(QObject* parent) : Reader(parent), reconnectTimer_(new QTimer(this))
{
    reconnectTimer_->setSingleShot(true);
}

void TcpReader::connect(const QString& addr, unsigned short port, bool force)
{
    if (!force) {
        if (reconnectTimer_->isActive()) {
            return;
        }
        reconnectTimer_->setInterval(reconnectIntervalMs_);
        reconnectTimer_->start();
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
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &Reader::socketDisconnected);
    QObject::connect(socket, &QIODevice::readyRead, this,
                     [this, socket]() { Q_EMIT bufferReceived(socket->readAll()); });
    address_ = addr;
    port_ = port;
    socket->connectToHost(addr, port, QIODevice::ReadOnly, QAbstractSocket::AnyIPProtocol);
}

void TcpReader::abort()
{
    if (socket_ != nullptr) {
        socket_->abort();
    }
}

void TcpReader::onSocketError(QAbstractSocket::SocketError error)
{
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

} // namespace tavrix_client_stream
