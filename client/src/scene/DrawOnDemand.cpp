#include "scene/DrawOnDemand.h"

#include <Qt3DCore/QEntity>
#include <Qt3DRender/QRenderSettings>

#include <QQuickWindow>
#include <QThread>

// Scene3D learns of the changes of Qt3D's nodes from the aspect engine's
// change arbiter, an object that Qt3D exposes nowhere; the one way to it is
// Scene3D's own connection to it, read from Qt's connection records.
#include <QtCore/private/qmetaobject_p.h>
#include <QtCore/private/qobject_p.h>
// Whether Scene3D's item is synchronised in a frame (its updatePaintNode
// called) shows only in the item's dirty state.
#include <QtQuick/private/qquickitem_p.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr const char* ARBITER_CLASS = "Qt3DCore::QChangeArbiter";

// The change arbiter that sends its notices to scene, other than retired,
// or null.
QObject* changeArbiterOf(QObject* scene, const QObject* retired)
{
    QObjectPrivate* d = QObjectPrivate::get(scene);
    const QObjectPrivate::ConnectionData* connections = d->connections.loadRelaxed();
    for (const QObjectPrivate::Connection* c = connections ? connections->senders : nullptr; c;
         c = c->next) {
        if (c->sender && c->sender != retired &&
            std::strcmp(c->sender->metaObject()->className(), ARBITER_CLASS) == 0) {
            return c->sender;
        }
    }
    return nullptr;
}

// Scene3D's slot on the window's afterAnimating, in which it prepares a
// frame: the slot object of its connection, or null.
QtPrivate::QSlotObjectBase* scenePreparationOf(QObject* scene, QObject* window)
{
    static const int afterAnimating =
        QMetaObjectPrivate::signalIndex(QMetaMethod::fromSignal(&QQuickWindow::afterAnimating));
    QObjectPrivate* d = QObjectPrivate::get(scene);
    const QObjectPrivate::ConnectionData* connections = d->connections.loadRelaxed();
    for (const QObjectPrivate::Connection* c = connections ? connections->senders : nullptr; c;
         c = c->next) {
        if (c->sender == window && c->signal_index == afterAnimating && c->isSlotObject &&
            c->receiver.loadRelaxed() == scene) {
            return c->slotObj;
        }
    }
    return nullptr;
}

// What of the Scene3D item scene its window's next synchronisation updates
// through its updatePaintNode (its dirty content, size, smoothing, window):
// Scene3D then draws the 3-D frame it expects prepared. Zero when nothing.
// GUI thread, or the render thread while the GUI thread waits.
quint32 pendingSceneSync(QQuickItem* scene)
{
    if (!scene || !(scene->flags() & QQuickItem::ItemHasContents)) {
        return 0;
    }
    return QQuickItemPrivate::get(scene)->dirtyAttributes & QQuickItemPrivate::ContentUpdateMask;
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
    giveBackScenePreparation();
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
    }
}

void DrawOnDemand::setScene(QQuickItem* scene)
{
    if (scene == scene_) {
        return;
    }
    giveBackScenePreparation();
    if (scene_) {
        disconnect(scene_, nullptr, this, nullptr);
    }
    scene_ = scene;
    if (scene_) {
        connect(scene_, &QQuickItem::windowChanged, this, &DrawOnDemand::attach);
        // Each of these makes the item dirty: its synchronisation, in the
        // next frame whatever asked for it, then needs a prepared 3-D frame.
        for (const char* dirtying :
             {SIGNAL(widthChanged()), SIGNAL(heightChanged()), SIGNAL(visibleChanged()),
              SIGNAL(smoothChanged(bool)), SIGNAL(antialiasingChanged(bool)),
              SIGNAL(multisampleChanged())}) {
            if (scene_->metaObject()->indexOfSignal(dirtying + 1) >= 0) {
                connect(scene_, dirtying, this, SLOT(onSceneItemDirty()));
            }
        }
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
    // Leaving its window, Scene3D keeps the 3-D frame it last prepared there
    // as prepared, and its first synchronisation in the next window, with
    // Qt3D made afresh, would wait for it without end. Asked to prepare a
    // frame while it has no window, it forgets it (the FBO compositing asks
    // only its item for a frame then, Underlay its window). Only when it
    // moves: an item destroyed leaves its window without a parent item, its
    // Scene3D part already gone.
    const bool moved = !window && scene_ && !scene_->window() && scene_->parentItem();
    if (moved && scenePreparation_ && scene_->property("compositingMode").toInt() == 0) {
        void* noArguments[] = {nullptr};
        scenePreparation_->call(scene_, noArguments);
    }
    // Scene3D connects to a new window anew.
    if (scenePreparation_) {
        std::exchange(scenePreparation_, nullptr)->destroyIfLastRef();
    }
    const QPointer<QQuickWindow> left = window_;
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
    }
    // In another window Scene3D makes Qt3D afresh, with change notices of
    // its own: it draws every frame by itself until they are found.
    if (arbiter_) {
        retiredArbiter_ = arbiter_;
        disconnect(arbiterConnection_);
        arbiter_ = nullptr;
        applyRenderPolicy();
    }
    if (moved && scene_->parentItem()->window()) {
        releaseSceneNodeOf(left);
    }
    window_ = window;
    if (!window_) {
        return;
    }
    // Made before Scene3D's own (at its first frame), so that it runs before
    // Scene3D prepares a frame and asks for the next.
    connect(window_, &QQuickWindow::afterAnimating, this, &DrawOnDemand::onAfterAnimating,
            Qt::DirectConnection);
    connect(window_, &QQuickWindow::beforeSynchronizing, this,
            &DrawOnDemand::holdBackUnpreparedSync, Qt::DirectConnection);
    connect(
        window_, &QQuickWindow::afterSynchronizing, this,
        [this] {
            synchronised_ = prepared_.load();
            framePrepared_.store(false);
            if (const quint32 held = std::exchange(heldBack_, 0)) {
                restoresQueued_.fetch_add(1);
                QMetaObject::invokeMethod(
                    this, [this, held] { restoreHeldBack(held); }, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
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

void DrawOnDemand::releaseSceneNodeOf(QQuickWindow* left)
{
    // The window left keeps Scene3D's node, which ends the Qt3D of that
    // window, until its next synchronisation. Scene3D's first one in the
    // window entered makes Qt3D afresh and deletes what that node still
    // uses: the node ended after it, on the render thread of the window
    // left, and crashed there (a hidden window's next synchronisation comes
    // only when it is shown again or closed). A grab synchronises the window
    // left now, also while hidden; not a window being destroyed (no content
    // item), nor one whose scene graph is gone with its nodes (no context).
    if (left && left->contentItem() && left->openglContext()) {
        left->grabWindow();
    }
}

void DrawOnDemand::findChangeNotices()
{
    searchQueued_.store(false);
    if (arbiter_ || !scene_) {
        return;
    }
    QObject* arbiter = changeArbiterOf(scene_, retiredArbiter_);
    if (!arbiter) {
        return;
    }
    arbiter_ = arbiter;
    disconnect(arbiterConnection_);
    arbiterConnection_ = connect(arbiter, SIGNAL(receivedChange()), this, SLOT(onSceneChange()),
                                 Qt::DirectConnection);
    connect(arbiter, &QObject::destroyed, this, &DrawOnDemand::applyRenderPolicy,
            Qt::UniqueConnection);
    takeOverScenePreparation();
    // From here on the view draws on demand: the change of policy is drawn
    // in the frame asked for, which ends Scene3D's run. What Qt3D loaded in
    // the background during its run (the grid's geometry, its shaders) would
    // otherwise wait for the first change of the scene: the settling frames
    // draw it.
    applyRenderPolicy();
    frameWanted();
    settle_.start();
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

void DrawOnDemand::onSceneItemDirty()
{
    sceneDirty_ = true;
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
        windowFrameWanted();
    } else if (!requestQueued_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                requestQueued_.store(false);
                windowFrameWanted();
            },
            Qt::QueuedConnection);
    }
}

void DrawOnDemand::windowFrameWanted()
{
    // Scene3D, left to prepare every frame by itself, takes a frame not
    // marked for it as a change to follow with another.
    if (!onDemand() || !scenePreparation_) {
        frameWanted();
        return;
    }
    ++changes_;
    if (window_) {
        window_->update();
    }
}

bool DrawOnDemand::settled() const
{
    return onDemand() && shown_.load() == changes_ && !marked_ && !settle_.isActive() &&
           !settling_ && !requestQueued_.load() && !changeQueued_.load() &&
           restoresQueued_.load() == 0;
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
    Q_EMIT framePreparing();
    // A new connection after the scene graph was rebuilt (its Scene3D
    // objects made afresh) is taken over before it runs.
    if (onDemand()) {
        takeOverScenePreparation();
    }
    prepared_.store(changes_);
    if (!scenePreparation_) {
        // Not taken over: Scene3D's own connection runs after this one.
        scenePrepared_.fetch_add(1);
    }
    if (!onDemand()) {
        prepareScene();
        return;
    }
    // Whatever made Scene3D's item dirty (Qt itself may update it) has it
    // synchronised in this frame, which needs the 3-D frame prepared.
    const bool asked = marked_ || sceneDirty_ || pendingSceneSync(scene_) != 0;
    marked_ = false;
    sceneDirty_ = false;
    inFrame_ = true;
    if (asked) {
        prepareScene();
    }
    // Queued: runs once this frame's preparation is over, before the next.
    QMetaObject::invokeMethod(
        this, [this, asked] { afterFrameSync(asked); }, Qt::QueuedConnection);
}

void DrawOnDemand::prepareScene()
{
    if (!scenePreparation_ || !scene_) {
        return;
    }
    scenePrepared_.fetch_add(1);
    framePrepared_.store(true);
    void* noArguments[] = {nullptr};
    scenePreparation_->call(scene_, noArguments);
}

void DrawOnDemand::holdBackUnpreparedSync()
{
    // Scene3D prepares by itself the frames it was not taken from, and a
    // prepared frame may synchronise it.
    if (framePrepared_.load() || !scenePreparation_ || !scene_) {
        return;
    }
    // Dirty too late for the check of this frame's preparation (in a slot on
    // afterAnimating after this one's), or synchronised outside a frame (a
    // window grab): not synchronised now, it would wait for the 3-D frame
    // that nobody prepared. The window shows the last picture, and the next
    // frame, prepared, brings the update.
    const quint32 pending = pendingSceneSync(scene_);
    if (pending == 0) {
        return;
    }
    QQuickItemPrivate::get(scene_)->dirtyAttributes &= ~pending;
    heldBack_ = pending;
}

void DrawOnDemand::restoreHeldBack(quint32 held)
{
    restoresQueued_.fetch_sub(1);
    if (!scene_) {
        return;
    }
    // Dirty again: the window asks for a frame, whose preparation sees it.
    QQuickItemPrivate::get(scene_)->dirty(QQuickItemPrivate::DirtyType(held));
    frameWanted();
}

void DrawOnDemand::takeOverScenePreparation()
{
    if (!scene_ || !window_) {
        return;
    }
    QtPrivate::QSlotObjectBase* preparation = scenePreparationOf(scene_, window_);
    if (!preparation) {
        return;
    }
    preparation->ref();
    QObject::disconnect(window_, &QQuickWindow::afterAnimating, scene_, nullptr);
    if (scenePreparation_) {
        scenePreparation_->destroyIfLastRef();
    }
    scenePreparation_ = preparation;
}

void DrawOnDemand::giveBackScenePreparation()
{
    QtPrivate::QSlotObjectBase* preparation = std::exchange(scenePreparation_, nullptr);
    if (!preparation) {
        return;
    }
    if (!scene_ || !window_) {
        preparation->destroyIfLastRef();
        return;
    }
    // Scene3D prepares every frame again by itself.
    const std::shared_ptr<QtPrivate::QSlotObjectBase> held(
        preparation, [](QtPrivate::QSlotObjectBase* slot) { slot->destroyIfLastRef(); });
    QQuickItem* scene = scene_;
    connect(
        window_, &QQuickWindow::afterAnimating, scene_,
        [held, scene] {
            void* noArguments[] = {nullptr};
            held->call(scene, noArguments);
        },
        Qt::DirectConnection);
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
    } else if (!asked && !scenePreparation_) {
        // Something else asked for this frame, and Scene3D, preparing it by
        // itself, for the next one: marked now, that next one is its last.
        markScene();
    }
}
