/*
 * Turns the connect and disconnect request signals into calls of the virtual methods, run from the
 * event loop of the thread this object lives in.
 */
#include "stream/Reader.h"

#include <QHostAddress>
#include <QMetaType>

namespace tavrix_client_stream {

Reader::Reader(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QHostAddress>("QHostAddress");
    // socketError crosses to the GUI thread by queued connections.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    // The qualified name is needed because Reader::connect hides QObject::connect.
    QObject::connect(
        this, &Reader::connectToServer, this,
        [this](const QString& addr, unsigned short port) { connect(addr, port, false); },
        Qt::QueuedConnection);
    QObject::connect(
        this, &Reader::disconnectFromServer, this, [this]() { abort(); }, Qt::QueuedConnection);
}

} // namespace tavrix_client_stream
