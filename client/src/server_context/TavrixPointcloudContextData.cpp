// The data-stream connection of the server context and its aiming.
#include "server_context/TavrixPointcloudContext.h"

#include "messages/UiMsgStream.h"
#include "scene/ColorPickerModel.h"
#include "scene/TavrixPointcloudMapped.h"
#include "server_context/ContextInternals.h"
#include "stream/RawDataToCloudConverter.h"
#include "stream/TcpReader.h"
#include "tavrix_client/TavrixClient.h"
#include "utils/GUIUtils.h"
#include "zones/ZoneBackend.h"

#include <QDebug>
#include <QHostAddress>

#include <functional>
#include <utility>

using korvanta::tavrix::messaging::UiMsgStream;
using tavrix_pipeline::RawDataToCloudConverter;
using tavrix_pipeline::StreamFailure;

namespace {

using server_context::hostOf;

// The status message of a data stream that shows nothing.
void postStreamFailure(LoggedComponent* owner, StreamFailure failure, const QString& endpoint)
{
    switch (failure) {
    case StreamFailure::NoKey: {
        UiMsgStream msg(owner, 1, false);
        msg.title() << "Encrypted data stream without a security token";
        msg.text() << "The data stream at " << endpoint
                   << " is encrypted and no security token is set: log in to see it.";
        break;
    }
    case StreamFailure::WrongKey: {
        UiMsgStream msg(owner, 1, false);
        msg.title() << "Data stream not decryptable";
        msg.text() << "The data stream at " << endpoint
                   << " does not decrypt with the current security token: log in again.";
        break;
    }
    case StreamFailure::NoFrames: {
        UiMsgStream msg(owner, 2, false);
        msg.title() << "Unreadable data stream";
        msg.text() << "The bytes received at " << endpoint
                   << " hold no frame of a data stream: is it the server's data port?";
        break;
    }
    }
}

// The data connection of the server's stream was lost while the reader tries
// it again, or is back.
void postDataLink(LoggedComponent* owner, bool lost, const QString& serverName,
                  const QString& endpoint)
{
    UiMsgStream msg(owner, lost ? server_context::LEVEL_WARN : server_context::LEVEL_INFO, false);
    msg.title() << "The connection to data server " << serverName;
    if (lost)
        msg.text() << "was disrupted at: " << endpoint << ". Connecting again until it is back.";
    else
        msg.text() << "is back at: " << endpoint;
}

} // namespace

void TavrixPointcloudContext::connectToTcpDataServer(QString addr)
{
    if (grpc_)
        connectToTcpDataServer(addr, grpc_->getMonitorPortNumber());
}

void TavrixPointcloudContext::connectToTcpDataServer(QString addr, ushort port)
{
    if (dataStreamKind_ != 0) {
        std::lock_guard<std::mutex> lock(data_->lock);
        if (clientMode_ == MODE_AUTH_PENDING || securedWithoutToken()) {
            data_->address = addr;
            data_->port = port;
            return;
        }
        // The socket reports its host without brackets; compare hosts so that
        // an IPv6 server is recognised as the same endpoint.
        if (data_->port == port && hostOf(data_->address) == hostOf(addr)) {
            qDebug().noquote() << "Prevented interrupting connection with same IP:port:"
                               << data_->address + ":" + QString::number(port);
            return;
        }
    }
    disconnectFromDataServer();
    const QString host = hostOf(addr);
    if (utils::GUIUtils::getInstance()->isIPAddress(host) && QHostAddress(host).isNull()) {
        UiMsgStream msg(this, 2, false);
        msg.title() << "Wrong format for the server address provided";
        msg.text() << "Wrong format for the server address provided: " << addr << ":" << port;
        return;
    }
    dataStreamKind_ = 1;
    // A forgotten stream (its kind cleared, its reader left running) stops
    // here, without the notice of a stopped stream.
    stopDataThread();

    const std::uint64_t generation = ++data_->generation;
    auto converter = std::make_shared<RawDataToCloudConverter>();
    {
        std::lock_guard<std::mutex> lock(data_->lock);
        data_->converter = converter;
    }
    setRenderBuffer(TavrixPointcloudMapped::makeShared());
    auto* reader = new tavrix_client_stream::TcpReader();
    // The stream is wanted for as long as the reader lives (it goes with the
    // command connection): a connection lost at either end, or refused, is
    // tried again until it stands.
    reader->setRetrying(true);
    reader->moveToThread(&dataThread_);
    data_->reader = reader;

    // Handlers on the data thread. Each belongs to one connection: once the
    // connection is stopped or replaced, an older reader changes nothing and
    // feeds only its own converter, which is gone.
    DataConnection* data = data_.get();
    const auto current = [data, generation] { return data->generation.load() == generation; };
    // The context's signals and the objects they reach belong to the GUI
    // thread: the stream's notices are handed over there, and dropped when
    // the connection has ended by the time they arrive.
    const auto onGuiThread = [this, current](std::function<void()> work) {
        QMetaObject::invokeMethod(
            this,
            [current, work = std::move(work)] {
                if (current())
                    work();
            },
            Qt::QueuedConnection);
    };
    const std::weak_ptr<RawDataToCloudConverter> own = converter;
    // A stream that cannot show anything says why, once per episode: again
    // only after good frames came in between or the stream connected anew.
    const QString endpoint = addr + ":" + QString::number(port);
    converter->setFailureListener([this, onGuiThread, endpoint](StreamFailure failure) {
        onGuiThread([this, failure, endpoint] { postStreamFailure(this, failure, endpoint); });
    });
    // A decoded result asks for the frame before which it is taken; while
    // the last take waits for the frame it asked for, that frame takes it.
    converter->setResultListener([this, current] {
        if (!current())
            return;
        resultsWaiting_.store(true);
        const std::uint64_t made = takesMade_.load();
        if (made == takesPrepared_.load() || takeFrameAsked_.load() != made)
            requestFrame();
    });
    connect(reader, &tavrix_client_stream::Reader::socketConnected, reader,
            [data, current, host, port, own] {
                if (!current())
                    return;
                if (const auto target = own.lock())
                    target->rearmFailureNotice();
                data->link.store(DataConnection::Link::Up);
                std::lock_guard<std::mutex> lock(data->lock);
                data->address = host;
                data->port = port;
            });
    connect(reader, &tavrix_client_stream::Reader::socketDisconnected, reader, [data, current] {
        if (!current())
            return;
        std::lock_guard<std::mutex> lock(data->lock);
        data->port = -1;
    });
    connect(reader, &tavrix_client_stream::Reader::bufferReceived, reader,
            [own, current](const QByteArray& block) {
                if (!current())
                    return;
                if (const auto target = own.lock())
                    target->produce(block);
            });
    // The first block of a connection, and the first after a loss, tell a
    // loss the operator was told of as over.
    connect(reader, &tavrix_client_stream::Reader::bufferReceived, reader,
            [this, data, current, onGuiThread, endpoint] {
                if (!current())
                    return;
                const bool returned = data->awaitingReturn.exchange(false);
                const bool first = data->firstBlockPending.exchange(false);
                if (!returned && !first)
                    return;
                onGuiThread([this, first, endpoint] {
                    if (std::exchange(dataLossTold_, false))
                        postDataLink(this, false, serverName_, endpoint);
                    if (!first)
                        return;
                    Q_EMIT dataConnected();
                    tavrix_ui::ZoneBackend::instance()->requestZoneViolationEnabledState();
                });
            });
    connect(reader, &tavrix_client_stream::Reader::socketError, reader,
            [this, data, current, onGuiThread, endpoint](QAbstractSocket::SocketError error) {
                if (!current())
                    return;
                {
                    std::lock_guard<std::mutex> lock(data->lock);
                    data->port = -1;
                }
                // The errors of the reader's retries add nothing.
                const auto was = data->link.exchange(DataConnection::Link::Failing);
                if (was == DataConnection::Link::Failing)
                    return;
                // The capturing state stays the server's: a data connection
                // that fails says nothing of it, and cleared here, unseen by
                // the screens, it hid the server's next "stopped" from them
                // (an equal state is no change), which left live's edits open.
                const bool lost = was == DataConnection::Link::Up;
                if (lost)
                    data->awaitingReturn.store(true);
                // A server that captures brings the same stream back: what
                // it showed stays until its next clouds are taken (a take
                // that brings results ends the hold, under the buffer's lock,
                // only once the flag above is clear). One that stopped
                // brings none; its clouds age out as usual.
                if (lost && isCapturing_.load()) {
                    if (const auto buffer = sharedRenderBuffer())
                        buffer->holdClouds(true);
                }
                if (error != QAbstractSocket::ConnectionRefusedError)
                    onGuiThread([this, lost, endpoint] {
                        Q_EMIT dataDisconnected();
                        if (lost && !std::exchange(dataLossTold_, true))
                            postDataLink(this, true, serverName_, endpoint);
                    });
            });
    data_->firstBlockPending.store(true);
    data_->link.store(DataConnection::Link::Requested);
    data_->awaitingReturn.store(false);
    Q_EMIT reader->connectToServer(host, port);
    // Started once the reader and its handlers are complete: the thread
    // begins with the queued request, and nothing it reads is still being
    // written here.
    dataThread_.start();

    tavrix_ui::ColorPickerModel::instance()->readColors(commandAddress_,
                                                        QString::number(commandPort_));
    tavrix_ui::ColorPickerModel::instance()->publishColors();
}

void TavrixPointcloudContext::connectToUdpDataServer(QString, ushort)
{
    disconnectFromDataServer();
    dataStreamKind_ = 2;
}

void TavrixPointcloudContext::disconnectFromDataServer()
{
    if (dataStreamKind_ == 0)
        return;
    dataStreamKind_ = 0;
    {
        std::lock_guard<std::mutex> lock(data_->lock);
        data_->address.clear();
        data_->port = -1;
    }
    // The reader's socket closes with it, on the data thread.
    if (data_->reader)
        Q_EMIT dataDisconnected();
    stopDataThread();
    // Once no handler of the stopped stream runs any more.
    releaseHeldClouds();
}

void TavrixPointcloudContext::releaseHeldClouds()
{
    if (const auto buffer = sharedRenderBuffer())
        buffer->holdClouds(false);
}

void TavrixPointcloudContext::stopDataThread()
{
    // The stopped connection's handlers, and the notices they have posted,
    // change nothing from here on.
    ++data_->generation;
    if (data_->reader && !dataThread_.isRunning())
        dataThread_.start();
    deleteReader();
    dataThread_.quit();
    dataThread_.wait();
}

void TavrixPointcloudContext::deleteReader()
{
    // Its socket and timer belong to the data thread: it is destroyed there,
    // at the latest when the thread finishes (a finishing thread runs the
    // deferred deletes posted to it). Its socket closes with it, so a
    // stopped stream holds no connection to the server.
    if (tavrix_client_stream::Reader* reader = std::exchange(data_->reader, nullptr))
        reader->deleteLater();
}

void TavrixPointcloudContext::updateSensorsToHide(QString sensorName, bool show)
{
    if (clientMode_ != MODE_CONFIGURATION)
        return;
    if (const auto buffer = sharedRenderBuffer())
        buffer->updateSensorsToHide(sensorName.toStdString(), show);
}
