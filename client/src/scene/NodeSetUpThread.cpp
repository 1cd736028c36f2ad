#include "scene/NodeSetUpThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>

#include <cstring>

namespace {

// Called by QCoreApplication for every event of every thread before it is
// delivered: { receiver, event, handled result }. True keeps the event from
// its receiver.
bool moveNodeSetUpToGuiThread(void** data)
{
    auto* receiver = static_cast<QObject*>(data[0]);
    const auto* event = static_cast<const QEvent*>(data[1]);
    if (!receiver || !event || event->type() != QEvent::MetaCall) {
        return false;
    }
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread() ||
        std::strcmp(receiver->metaObject()->className(), scene::NODE_SET_UP_CLASS) != 0) {
        return false;
    }
    // The object is this thread's: it may be pushed to another. The nodes it
    // was asked to complete are completed there instead.
    receiver->moveToThread(application->thread());
    QMetaObject::invokeMethod(receiver, "processNodes", Qt::QueuedConnection);
    *static_cast<bool*>(data[2]) = true;
    return true;
}

} // namespace

void scene::keepNodeSetUpOnGuiThread()
{
    static const bool installed =
        QInternal::registerCallback(QInternal::EventNotifyCallback, moveNodeSetUpToGuiThread);
    Q_UNUSED(installed)
}
