#include "scene/DrawOnDemand.h"

#include <Qt3DCore/QEntity>
#include <Qt3DRender/QRenderSettings>

#include <QQuickWindow>
#include <QThread>

// Scene3D learns of the changes of Qt3D's nodes from the aspect engine's
// change arbiter, an object that Qt3D exposes nowhere; the one way to it is
// Scene3D's own connection to it, read from Qt's connection records.
#include <QtCore/private/qobject_p.h>

#include <cstring>

namespace {

constexpr const char* ARBITER_CLASS = "Qt3DCore::QChangeArbiter";

// The change arbiter that sends its notices to scene, or null.
QObject* changeArbiterOf(QObject* scene)
{
    QObjectPrivate* d = QObjectPrivate::get(scene);
    const QObjectPrivate::ConnectionData* connections = d->connections.loadRelaxed();
    for (const QObjectPrivate::Connection* c = connections ? connections->senders : nullptr; c;
         c = c->next) {
        if (c->sender && std::strcmp(c->sender->metaObject()->className(), ARBITER_CLASS) == 0) {
            return c->sender;
        }
    }
    return nullptr;
}

// The render settings of the scene shown by the Scene3D item scene, or null.
Qt3DRender::QRenderSettings* renderSettingsOf(QQuickItem* scene)
{
    auto* root = scene
                     ? qobject_cast<Qt3DCore::QEntity*>(scene->property("entity").value<QObject*>())
                     : nullptr;
    const auto settings = root ? root->componentsOfType<Qt3DRender::QRenderSettings>()
                               : QVector<Qt3DRender::QRenderSettings*>();
    return settings.isEmpty() ? nullptr : settings.first();
}

} // namespace

DrawOnDemand::DrawOnDemand(QObject* parent) : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(SETTLE_MS);
    connect(&settle_, &QTimer::timeout, this, &DrawOnDemand::startSettling);
}

DrawOnDemand::~DrawOnDemand()
{
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
    }
}

void DrawOnDemand::setScene(QQuickItem* scene)
{
    if (scene == scene_) {
        return;
    }
    if (scene_) {
        disconnect(scene_, nullptr, this, nullptr);
    }
    scene_ = scene;
    if (scene_) {
        connect(scene_, &QQuickItem::windowChanged, this, &DrawOnDemand::attach);
        attach(scene_->window());
    }
    Q_EMIT sceneChanged();
}

void DrawOnDemand::setActive(bool active)
{
    if (active == active_) {
        return;
    }
    active_ = active;
    applyRenderPolicy();
    frameWanted();
    Q_EMIT activeChanged();
}

void DrawOnDemand::attach(QQuickWindow* window)
{
    if (window == window_) {
        return;
    }
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
    }
    window_ = window;
    if (!window_) {
        return;
    }
    // Made before Scene3D's own (at its first frame), so that it runs before
    // Scene3D prepares a frame and asks for the next.
    connect(window_, &QQuickWindow::afterAnimating, this, &DrawOnDemand::onAfterAnimating,
            Qt::DirectConnection);
    connect(
        window_, &QQuickWindow::afterSynchronizing, this,
        [this] { synchronised_ = prepared_.load(); }, Qt::DirectConnection);
    connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
            shown_.store(synchronised_);
            presented_.fetch_add(1);
            if (!arbiter_ && !searchQueued_.exchange(true)) {
                QMetaObject::invokeMethod(this, &DrawOnDemand::findChangeNotices,
                                          Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
}

void DrawOnDemand::findChangeNotices()
{
    searchQueued_.store(false);
    if (arbiter_ || !scene_) {
        return;
    }
    QObject* arbiter = changeArbiterOf(scene_);
    if (!arbiter) {
        return;
    }
    arbiter_ = arbiter;
    disconnect(arbiterConnection_);
    arbiterConnection_ = connect(arbiter, SIGNAL(receivedChange()), this, SLOT(onSceneChange()),
                                 Qt::DirectConnection);
    connect(arbiter, &QObject::destroyed, this, &DrawOnDemand::applyRenderPolicy,
            Qt::UniqueConnection);
    // From here on the view draws on demand: the change of policy is drawn
    // in the frame asked for, which ends Scene3D's run.
    applyRenderPolicy();
    frameWanted();
}

void DrawOnDemand::applyRenderPolicy()
{
    // Scene3D's first frames under the on-demand policy leave its picture
    // empty until something changes: the scene starts with every frame drawn,
    // and Qt3D draws a frame only for a change once the frames come from the
    // changes. The settling frames are drawn whole: Qt3D does not always ask
    // for the frames that finish a change (a new shader is only drawn with in
    // a later frame).
    Qt3DRender::QRenderSettings* settings = renderSettingsOf(scene_);
    if (!settings) {
        return;
    }
    // Not a change of the scene's content: asks for no frame itself.
    ownChange_ = true;
    settings->setRenderPolicy(onDemand() && !settling_ ? Qt3DRender::QRenderSettings::OnDemand
                                                       : Qt3DRender::QRenderSettings::Always);
    ownChange_ = false;
}

void DrawOnDemand::startSettling()
{
    if (!onDemand()) {
        return;
    }
    settling_ = true;
    settleFramesLeft_ = SETTLE_FRAMES;
    applyRenderPolicy();
    frameWanted();
}

void DrawOnDemand::onSceneChange()
{
    if (ownChange_) {
        return;
    }
    // Qt3D also changes nodes from its own threads.
    if (QThread::currentThread() != thread()) {
        if (!changeQueued_.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    changeQueued_.store(false);
                    onSceneChange();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    frameWanted();
    settle_.start();
}

void DrawOnDemand::requestFrame()
{
    if (QThread::currentThread() == thread()) {
        frameWanted();
    } else if (!requestQueued_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                requestQueued_.store(false);
                frameWanted();
            },
            Qt::QueuedConnection);
    }
}

bool DrawOnDemand::settled() const
{
    return onDemand() && shown_.load() == changes_ && !marked_ && !settle_.isActive() &&
           !settling_ && !requestQueued_.load() && !changeQueued_.load();
}

void DrawOnDemand::frameWanted()
{
    ++changes_;
    if (!onDemand()) {
        // Scene3D's own run draws it; one frame restarts that run.
        if (window_) {
            window_->update();
        }
        return;
    }
    if (inFrame_) {
        // Perhaps too late for the frame under way: one more after it.
        changedInFrame_ = true;
        return;
    }
    markScene();
}

void DrawOnDemand::markScene()
{
    if (!scene_) {
        return;
    }
    // Schedules a frame, unless one is due already, and marks the scene as
    // changed for it: Scene3D's request in it then falls into this one.
    marked_ = true;
    scene_->update();
}

void DrawOnDemand::onAfterAnimating()
{
    prepared_.store(changes_);
    if (!onDemand()) {
        return;
    }
    const bool asked = marked_;
    marked_ = false;
    inFrame_ = true;
    // Queued: runs once this frame's preparation is over, before the next.
    QMetaObject::invokeMethod(
        this, [this, asked] { afterFrameSync(asked); }, Qt::QueuedConnection);
}

void DrawOnDemand::afterFrameSync(bool asked)
{
    inFrame_ = false;
    if (!onDemand()) {
        return;
    }
    if (settling_) {
        if (--settleFramesLeft_ > 0) {
            ++changes_;
        } else {
            settling_ = false;
            applyRenderPolicy();
        }
    }
    if (changedInFrame_ || settling_) {
        changedInFrame_ = false;
        markScene();
    } else if (!asked) {
        // Something else asked for this frame, and Scene3D for the next one
        // while preparing it: marked now, that next one is its last.
        markScene();
    }
}
